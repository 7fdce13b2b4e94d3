// The progress bar's state and drawing; the terminal check is in
// progress_posix.cpp / progress_win.cpp. Main thread only.
#include "cli/diary/progress.h"

#include <cstdio>

static constexpr int BAR_WIDTH = 40;
// Redraw steps: a bar cell is 2.5 %, the figure moves in 0.1 % steps.
static constexpr uint64_t STEPS = 1000;

static bool shown = false;
static uint64_t total_units = 0;
static uint64_t last_step = 0;
static bool begun = false;  // by progress_callback, until progress_end

static void draw(uint64_t step) {
    char bar[BAR_WIDTH + 1];
    int filled = static_cast<int>(step * BAR_WIDTH / STEPS);
    for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\r[%s] %3u.%u%%", bar, static_cast<unsigned>(step / 10),
                 static_cast<unsigned>(step % 10));
    std::fflush(stderr);
}

void progress_begin(uint64_t total) {
    progress_end();
    begun = true;
    if (total == 0 || !progress_terminal_allows()) return;
    shown = true;
    total_units = total;
    last_step = 0;
    draw(0);
}

void progress_update(uint64_t done) {
    if (!shown) return;
    if (done > total_units) done = total_units;
    // done * STEPS cannot overflow for any file smaller than 16 EB / 1000.
    uint64_t step = total_units > UINT64_MAX / STEPS ? done / (total_units / STEPS)
                                                     : done * STEPS / total_units;
    if (step > STEPS) step = STEPS;
    if (step == last_step) return;
    last_step = step;
    draw(step);
}

void progress_callback(void*, uint64_t done, uint64_t total) {
    if (!begun) {
        progress_begin(total);
        begun = true;
    }
    progress_update(done);
}

void progress_end() {
    begun = false;
    if (!shown) return;
    shown = false;
    std::fprintf(stderr, "\r%*s\r", BAR_WIDTH + 10, "");
    std::fflush(stderr);
}
