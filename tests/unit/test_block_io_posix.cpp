// The POSIX block files on a real disk folder (O_DIRECT) and, where there is
// one, on a tmpfs folder (older kernels refuse O_DIRECT there: the cached
// fallback); links, FIFOs and folders in their place are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/block_io.h"

namespace fs = std::filesystem;

class BlockIoPosix : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fs::path base = GetParam()[0] ? fs::path(GetParam()) : fs::current_path();
        if (!fs::is_directory(base)) GTEST_SKIP() << base << " is missing";
        dir = base / ("block_io_test." + std::to_string(getpid()));
        fs::create_directories(dir);
        buf = static_cast<uint8_t*>(plat::page_alloc(1024));
        ASSERT_NE(buf, nullptr);
    }
    void TearDown() override {
        plat::page_free(buf);
        if (!dir.empty()) fs::remove_all(dir);
    }
    std::string path(const char* name) { return (dir / name).string(); }
    void put(const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string get(const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path dir;
    uint8_t* buf = nullptr;
};

TEST_P(BlockIoPosix, PageAllocIsAlignedAndZero) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buf) % 4096, 0u);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(buf[i], 0) << i;
}

TEST_P(BlockIoPosix, WriteCreatesAndOverwritesWithoutTruncating) {
    std::memset(buf, 'c', 512);
    ASSERT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 0);
    EXPECT_EQ(get("ZATA.TXT"), std::string(512, 'c'));
    put("ZATA.TXT", std::string(1000, 'x'));
    ASSERT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 0);
    EXPECT_EQ(get("ZATA.TXT"), std::string(512, 'c') + std::string(488, 'x'));
    EXPECT_EQ(plat::block_write(path("gone/ZATA.TXT").c_str(), buf), 1);
}

TEST_P(BlockIoPosix, ReadNeedsExactly512Bytes) {
    EXPECT_EQ(plat::block_file_exists(path("DATA.TXT").c_str()), 1);
    EXPECT_EQ(plat::block_read(path("DATA.TXT").c_str(), buf), 1);
    std::string block(512, 'd');
    block[0] = 'Z';
    put("DATA.TXT", block);
    EXPECT_EQ(plat::block_file_exists(path("DATA.TXT").c_str()), 0);
    ASSERT_EQ(plat::block_read(path("DATA.TXT").c_str(), buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 512), block);
    for (size_t size : {size_t(0), size_t(511), size_t(513)}) {
        put("DATA.TXT", std::string(size, 'e'));
        EXPECT_EQ(plat::block_read(path("DATA.TXT").c_str(), buf), 1) << size;
        EXPECT_EQ(buf[1], 'd') << "buffer untouched for size " << size;
    }
}

// Only the files themselves, regular ones: a link is never followed (not
// even to create what it points to), and a FIFO or a folder is refused
// without waiting on it.
TEST_P(BlockIoPosix, NothingButTheRegularFileItself) {
    std::memset(buf, 'c', 512);
    put("target", "keep me");
    put("status", std::string(512, 'd'));
    fs::create_symlink(dir / "target", dir / "ZATA.TXT");
    EXPECT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 1);
    EXPECT_EQ(get("target"), "keep me");
    fs::remove(dir / "ZATA.TXT");
    fs::create_symlink(dir / "made", dir / "ZATA.TXT");
    EXPECT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 1);
    EXPECT_FALSE(fs::exists(dir / "made"));
    fs::remove(dir / "ZATA.TXT");

    fs::create_symlink(dir / "status", dir / "DATA.TXT");
    EXPECT_EQ(plat::block_file_exists(path("DATA.TXT").c_str()), 1);
    EXPECT_EQ(plat::block_read(path("DATA.TXT").c_str(), buf), 1);
    EXPECT_EQ(buf[0], 'c') << "buffer untouched";
    fs::remove(dir / "DATA.TXT");

    // A FIFO with a reader and a writer held here: an open would not wait,
    // and a write to it would seem to succeed.
    ASSERT_EQ(mkfifo(path("ZATA.TXT").c_str(), 0644), 0);
    int held = open(path("ZATA.TXT").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    EXPECT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 1);
    char drained[600];
    EXPECT_LT(read(held, drained, sizeof drained), 1) << "nothing went into the FIFO";
    close(held);
    fs::remove(dir / "ZATA.TXT");
    // Without anyone at the other end an open of a FIFO would wait for ever:
    // the alarm ends such a wait as a failure.
    alarm(10);
    ASSERT_EQ(mkfifo(path("DATA.TXT").c_str(), 0644), 0);
    EXPECT_EQ(plat::block_file_exists(path("DATA.TXT").c_str()), 1);
    EXPECT_EQ(plat::block_read(path("DATA.TXT").c_str(), buf), 1);
    ASSERT_EQ(mkfifo(path("ZATA.TXT").c_str(), 0644), 0);
    EXPECT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 1);
    alarm(0);
    fs::remove(dir / "DATA.TXT");
    fs::remove(dir / "ZATA.TXT");

    fs::create_directory(dir / "ZATA.TXT");
    EXPECT_EQ(plat::block_write(path("ZATA.TXT").c_str(), buf), 1);
}

INSTANTIATE_TEST_SUITE_P(Folders, BlockIoPosix, ::testing::Values("", "/dev/shm"),
                         [](const auto& info) { return info.param[0] ? "tmpfs" : "disk"; });
