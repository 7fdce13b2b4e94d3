// The exchange lock of the drive link: a command from the session's thread
// never lands between the poller's status-command write and its status read,
// and no two transfers run at once. Natively, over a minimal scripted drive that
// logs every transfer and widens each one with a short sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/drive_link.h"
#include "platform/block_io.h"

namespace {
std::mutex log_lock;
std::vector<std::string> log_entries;  // "W:<text>" or "R"
std::atomic<int> in_transfer{0};
std::atomic<int> overlaps{0};
std::atomic<int> misaligned{0};

void transfer(const void* buf, std::string entry) {
    if (reinterpret_cast<uintptr_t>(buf) % 512 != 0) ++misaligned;
    if (in_transfer.fetch_add(1) != 0) ++overlaps;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    {
        std::lock_guard<std::mutex> hold(log_lock);
        log_entries.push_back(std::move(entry));
    }
    in_transfer.fetch_sub(1);
}
}  // namespace

namespace plat {
void set_critical_error_mode() {}
void* page_alloc(size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, 4096, size) != 0) return nullptr;
    std::memset(p, 0, size);
    return p;
}
void page_free(void* p) { std::free(p); }
bool drive_is_removable(const char* drive_text) { return drive_text[0] == 'G'; }
int block_file_exists(const char*) { return 0; }
int block_write(const char*, const void* block) {
    const char* text = static_cast<const char*>(block) + 12;
    transfer(block, "W:" + std::string(text, std::strcspn(text, "\r")));
    return 0;
}
int block_read(const char*, void* block) {
    transfer(block, "R");
    return 0;
}
}  // namespace plat

TEST(ExchangeLock, CommandsNeverFallInsideAPollExchange) {
    ASSERT_EQ(find_device(), 0);
    ASSERT_STREQ(drive_link.drive_text, "G:");
    log_entries.clear();

    constexpr int kPolls = 200, kCommands = 200;
    std::thread poller([] {
        for (int i = 0; i < kPolls; ++i) ASSERT_EQ(link_poll_exchange(), 0);
    });
    for (int i = 0; i < kCommands; ++i) ASSERT_EQ(send_command("S1"), 0);
    poller.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(misaligned.load(), 0);
    ASSERT_EQ(log_entries.size(), size_t(kPolls * 2 + kCommands));
    int polls = 0;
    for (size_t i = 0; i < log_entries.size(); ++i) {
        if (log_entries[i] == "W:2") {
            ASSERT_LT(i + 1, log_entries.size());
            EXPECT_EQ(log_entries[i + 1], "R") << "at entry " << i;
            ++polls;
        } else if (log_entries[i] == "R") {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(log_entries[i - 1], "W:2") << "at entry " << i;
        } else {
            EXPECT_EQ(log_entries[i], "W:S1");
        }
    }
    EXPECT_EQ(polls, kPolls);
    link_release_status_buffer();
}
