// A recorded main dialog for the refresh's native tests: what each control
// was last given, and every call in order.
#pragma once
#include <map>
#include <string>
#include <vector>

struct FakeControl {
    std::string text;
    std::vector<std::string> items;
    int selected = -1;
    bool enabled = true;
    bool shown = true;
    bool checked = false;
    int writes = 0;  // set_text calls
};

struct FakeScreen {
    std::map<int, FakeControl> controls;
    std::string caption;
    int caption_writes = 0;
    int clicks = 0;
    int draws = 0;
    bool last_draw_refresh_all = false;   // the refresh's refresh_all as the panel was drawn
    bool last_draw_background_on = false;
    bool over_threshold_on_draw = false;  // what the fake panel evaluation leaves
    void reset() { *this = FakeScreen{}; }
};
extern FakeScreen fake_screen;
