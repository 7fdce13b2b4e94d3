// The instrument through a real FUSE mount, as the program uses it: command
// blocks to ZATA.TXT, status blocks from DATA.TXT, plain and O_DIRECT calls.
// Needs root and /dev/fuse.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "block_parse.h"
#include "mount_fixture.h"

// Exercises a running instrument through the kernel, with commands written to ZATA.TXT, blocks
// read from DATA.TXT, and bench switches sent over the control socket. The Mount tests run twice,
// with plain and with O_DIRECT calls, and get a new instrument each time, which must also exit
// with status 0. The Mounts tests start their own processes to compare two instruments, stop one
// by signal, or try long socket paths. With --step, time moves by a fixed amount for each "2"
// command, which makes clock and dose results predictable.
class Mount : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_EQ(access("/dev/fuse", R_OK | W_OK), 0) << "needs /dev/fuse and root";
        ASSERT_EQ(inst.start({"--seed", "5", "--step", "0.25", "--clock", "24,12,22,08,00,00"}), 0);
    }
    void TearDown() override { EXPECT_EQ(inst.stop(), 0); }
    ParsedBlock fresh() { return parse_block(inst.fresh_block(GetParam()).c_str()); }
    MountedInstrument inst;
};

// The result includes "." and "..". A folder that cannot be opened gives an empty set, which
// differs from an empty folder.
static std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
    return names;
}

TEST_P(Mount, CommandRoundTripForEachKind) {
    bool direct = GetParam();
    // The rows run in order on one instrument and build on each other. The key is where the effect
    // shows in the status block, which need not be the command's letter: T shows under p, and P
    // under s. V raises k by one and e sets it back to 0. The last three rows check that S keeps
    // the 3 from the first row.
    struct { const char* text; char key; const char* value; } table[] = {
        {"S3", 'S', "3"},          {"T654321.38", 'p', "654321.38"}, {"C0.45", 'C', "0.45"},
        {"D99.00", 'D', "99.00"},  {"A5.00", 'A', "5.00"},           {"B7.25", 'B', "7.25"},
        {"P12.50000", 's', "12.50000"}, {"P0", 's', "0.00000"},     {"Q0", 'Q', "0"},
        {"Q1", 'Q', "1"},          {"R3", 'R', "3"},                 {"V", 'k', "1"},
        {"V", 'k', "2"},           {"e", 'k', "0"},                  {"u25,01,02\r", 'u', "25,01,02"},
        {"t10,20,30\r", 't', "10,20,30"}, {"Z", 'S', "3"},          {"l0", 'S', "3"},
        {"a", 'S', "3"},
    };
    for (auto& c : table) {
        ASSERT_EQ(inst.command(c.text, direct), 0) << c.text;
        ParsedBlock b = fresh();
        ASSERT_TRUE(b.ended) << c.text;
        EXPECT_EQ(b.values[c.key], c.value) << c.text;
    }
    // The dose: accumulating, then cleared with its time.
    ASSERT_EQ(inst.control("field 360"), "ok");
    // With the read that follows, this makes nine blocks of 0.25 s, or 2.25 s. At 360 uSv/h, which
    // is 0.1 uSv per second, the dose should reach about 0.225.
    for (int i = 0; i < 8; ++i) fresh();
    ParsedBlock b = fresh();
    EXPECT_GT(std::atof(b.values['b'].c_str()), 0.1);
    EXPECT_GE(std::atof(b.values['a'].c_str()), 2);
    ASSERT_EQ(inst.command("d", direct), 0);
    b = fresh();
    // One block after clearing adds about 0.025 uSv, and its 0.25 s still shows as 0 whole
    // seconds.
    EXPECT_LT(std::atof(b.values['b'].c_str()), 0.05);
    EXPECT_EQ(b.values['a'], "0");
    // The clock runs on from the set time: 14 blocks of 0.25 s after 10:20:30.
    EXPECT_EQ(b.values['t'], "10,20,33");
    // Each row logs its command and the "2" that fetches the block. The other eleven are the nine
    // reads, the "d" and the read after it. Control lines are not logged.
    EXPECT_EQ(inst.log_lines().size(), 2 * (sizeof table / sizeof table[0]) + 11);
}

TEST_P(Mount, StatusCommandServesAFreshBlock) {
    bool direct = GetParam();
    std::string a, b, c;
    ASSERT_EQ(inst.read_data(a, direct), 0);
    ASSERT_EQ(inst.read_data(b, direct), 0);
    EXPECT_EQ(a, b);  // no "2", no new block (refresh is off with --step)
    EXPECT_EQ(a.size(), 512u);
    // Four steps of 0.25 s make one full second, so the displayed time has to change. A single
    // step could leave it the same.
    for (int i = 0; i < 4; ++i) c = inst.fresh_block(direct);
    EXPECT_NE(parse_block(a.c_str()).values['t'], parse_block(c.c_str()).values['t']);
}

TEST_P(Mount, LogKeepsEveryBlockInOrder) {
    bool direct = GetParam();
    ASSERT_EQ(inst.command("S1", direct), 0);
    ASSERT_EQ(inst.command("u24,12,22\r", direct), 0);
    ASSERT_EQ(inst.command("t01,02,03\r", direct), 0);
    char junk[1024];
    std::memset(junk, 'x', sizeof junk);
    // A whole block at offset 0 without the command prefix is still logged, as a question mark and
    // its first 16 bytes in hex, where 'x' is 78.
    ASSERT_EQ(inst.write_zata(junk, 512, 0, direct), 0);
    // Not whole blocks at offset 0: accepted by the drive, not commands.
    ASSERT_EQ(inst.write_zata(junk, 512, 512, direct), 0);
    ASSERT_EQ(inst.write_zata(junk, 1024, 0, direct), 0);
    // A 15-byte write is possible with plain calls only, because O_DIRECT needs whole sectors.
    if (!direct) {
        ASSERT_EQ(inst.write_zata("COMMANDLINE:S2\r", 15, 0, false), 0);
    }
    std::vector<std::string> expected = {"S1", "u24,12,22\\r", "t01,02,03\\r", "?78787878787878787878787878787878"};
    // Compared before any fresh_block call, which would add a "2". The CR that command() appends
    // is not part of an entry, so the \r shown here comes from the text itself.
    EXPECT_EQ(inst.log_lines(), expected);
    EXPECT_EQ(inst.control("log"), "ok 4 S1 u24,12,22\\r t01,02,03\\r ?78787878787878787878787878787878");
    EXPECT_EQ(inst.control("log 3"), "ok 4 ?78787878787878787878787878787878");
    // Still 1, so the short write with S2 was not carried out.
    EXPECT_EQ(parse_block(inst.fresh_block(direct).c_str()).values['S'], "1");
}

TEST_P(Mount, UnplugAndPlug) {
    bool direct = GetParam();
    // Opened while the drive is present, to check below that a handle from before the unplugging
    // fails as well.
    int held = open(inst.path("DATA.TXT").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(inst.control("unplug"), "ok");
    struct stat st;
    EXPECT_NE(stat(inst.path("DATA.TXT").c_str(), &st), 0);
    EXPECT_NE(stat(inst.path("ZATA.TXT").c_str(), &st), 0);
    std::string out;
    EXPECT_EQ(inst.read_data(out, direct), 1);
    EXPECT_EQ(inst.command("S2", direct), 1);
    EXPECT_EQ(open(inst.path("ZATA.TXT").c_str(), O_WRONLY | O_CREAT, 0644), -1);
    // The mount itself stays in place and can be listed, but both files are gone.
    EXPECT_EQ(names_in(inst.mnt), (std::set<std::string>{".", ".."}));
    char buf[512];
    EXPECT_EQ(pread(held, buf, 512, 0), -1);
    // Read right after the failed pread, before another call can change errno.
    EXPECT_EQ(errno, EIO);
    close(held);
    // The S2 above failed at the open, so nothing reached the instrument.
    EXPECT_TRUE(inst.log_lines().empty());
    ASSERT_EQ(inst.control("plug"), "ok");
    EXPECT_EQ(names_in(inst.mnt), (std::set<std::string>{".", "..", "DATA.TXT", "ZATA.TXT"}));
    ASSERT_EQ(inst.command("S2", direct), 0);
    EXPECT_EQ(fresh().values['S'], "2");
}

TEST_P(Mount, SizeNoendAndBlock) {
    bool direct = GetParam();
    struct stat st;
    // Ends with 512 so that the rest of the test runs at the normal size.
    for (long n : {511L, 513L, 512L}) {
        ASSERT_EQ(inst.control("size " + std::to_string(n)), "ok");
        ASSERT_EQ(stat(inst.path("DATA.TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, n);
        std::string out;
        // The larger cap lets the 513th byte through, where the default of 512 would cut it off.
        ASSERT_EQ(inst.read_data(out, direct, 1024), 0);
        EXPECT_EQ((long)out.size(), n);
        EXPECT_TRUE(parse_block(out.c_str()).ended);
    }
    ASSERT_EQ(inst.control("noend on"), "ok");
    ParsedBlock b = fresh();
    EXPECT_FALSE(b.ended);
    // The end mark is missing but the block still carries its 36 values.
    EXPECT_EQ(b.values.size(), 36u);
    ASSERT_EQ(inst.control("noend off"), "ok");
    EXPECT_TRUE(fresh().ended);

    ASSERT_EQ(inst.control("block S4,Yab\\x20c,\\r\\nZS1,"), "ok");
    // Read twice to show that a "2" does not replace the verbatim block.
    for (int i = 0; i < 2; ++i) {
        std::string out = inst.fresh_block(direct);
        ASSERT_EQ(out.size(), 512u);
        EXPECT_EQ(std::string(out.c_str()), "S4,Yab c,\r\nZS1,");
        // The text is 15 bytes long, and everything after it up to 512 has to be zero.
        EXPECT_EQ(out.find_first_not_of('\0', 15), std::string::npos);
    }
    ASSERT_EQ(inst.control("unblock"), "ok");
    EXPECT_EQ(fresh().values.size(), 36u);
    ASSERT_EQ(inst.control("set S 7"), "ok");
    // The command is accepted while S is forced. The block keeps showing 7, and the 1 appears once
    // the override is removed.
    ASSERT_EQ(inst.command("S1", direct), 0);
    EXPECT_EQ(fresh().values['S'], "7");
    ASSERT_EQ(inst.control("unset S"), "ok");
    EXPECT_EQ(fresh().values['S'], "1");
}

TEST_P(Mount, CommandFileBehavesLikeAFileOnADrive) {
    bool direct = GetParam();
    ASSERT_EQ(unlink(inst.path("ZATA.TXT").c_str()), 0);
    EXPECT_EQ(names_in(inst.mnt).count("ZATA.TXT"), 0u);
    EXPECT_NE(unlink(inst.path("DATA.TXT").c_str()), 0);
    EXPECT_EQ(open(inst.path("DATA.TXT").c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EACCES);
    // Creation is limited by name: ZATA.TXT can be made again below, another name cannot.
    EXPECT_EQ(open(inst.path("OTHER.TXT").c_str(), O_WRONLY | O_CREAT, 0644), -1);
    ASSERT_EQ(inst.command("S4", direct), 0);  // created again, as OPEN_ALWAYS does
    struct stat st;
    ASSERT_EQ(stat(inst.path("ZATA.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 512);
    ASSERT_EQ(truncate(inst.path("ZATA.TXT").c_str(), 100), 0);
    ASSERT_EQ(stat(inst.path("ZATA.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100);
    ASSERT_EQ(inst.write_zata("abc", 3, 0, false, O_TRUNC), 0);
    ASSERT_EQ(stat(inst.path("ZATA.TXT").c_str(), &st), 0);
    // O_TRUNC empties the 100-byte file first. Without it the three bytes would leave the size at
    // 100.
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(fresh().values['S'], "4");
    // Removing, truncating and the three-byte write leave no entries, just the command and the "2"
    // from fresh().
    EXPECT_EQ(inst.log_lines(), (std::vector<std::string>{"S4", "2"}));
}

// Names the two runs Plain and Direct in the test output.
INSTANTIATE_TEST_SUITE_P(Calls, Mount, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Direct" : "Plain"; });

TEST(Mounts, TwoInstrumentsDoNotShareState) {
    MountedInstrument a, b;
    ASSERT_EQ(a.start({"--serial", "111", "--step", "0.5"}), 0);
    // The two differ in serial number and device type, and get different commands and fields
    // below, so any leak between the processes would show in one of the blocks.
    ASSERT_EQ(b.start({"--serial", "222", "--step", "0.5", "--device-type", "5"}), 0);
    ASSERT_EQ(a.command("S4", true), 0);
    ASSERT_EQ(b.command("Q0", false), 0);
    ASSERT_EQ(b.control("field 100"), "ok");
    ParsedBlock pa = parse_block(a.fresh_block(true).c_str());
    ParsedBlock pb = parse_block(b.fresh_block(false).c_str());
    EXPECT_EQ(pa.values['M'], "111");
    EXPECT_EQ(pb.values['M'], "222");
    EXPECT_EQ(pa.values['S'], "4");
    EXPECT_EQ(pb.values['S'], "0");
    // The Q0 went to the other instrument, so this one still has its starting value.
    EXPECT_EQ(pa.values['Q'], "1");
    EXPECT_EQ(pb.values['Q'], "0");
    EXPECT_EQ(pb.values['y'], "5");
    EXPECT_LT(std::atof(pa.values['c'].c_str()), 50);
    // A field of 100 was set on this one alone. The other has to stay below 50.
    EXPECT_GT(std::atof(pb.values['c'].c_str()), 2500);
    EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"S4", "2"}));
    EXPECT_EQ(b.log_lines(), (std::vector<std::string>{"Q0", "2"}));
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
}

TEST(Mounts, LiveBlockAndCleanUnmountOnSigterm) {
    MountedInstrument a;
    ASSERT_EQ(a.start({"--refresh", "0.2"}), 0);
    std::string first, later;
    ASSERT_EQ(a.read_data(first, false), 0);
    // Longer than a second, so the time field, which counts in whole seconds, must have changed.
    usleep(1200 * 1000);
    ASSERT_EQ(a.read_data(later, false), 0);
    // Without any command the block moves on by itself: the clock at least.
    EXPECT_NE(parse_block(first.c_str()).values['t'], parse_block(later.c_str()).values['t']);
    ASSERT_EQ(kill(a.pid, SIGTERM), 0);
    int status = 0;
    // Waits here instead of in stop(), because the exit status after the signal is what is being
    // tested.
    ASSERT_EQ(waitpid(a.pid, &status, 0), a.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(mounted(a.mnt));
    struct stat st;
    EXPECT_NE(stat(a.sock.c_str(), &st), 0);  // the socket file is gone
    // The child is already reaped. With -1, stop() skips the quit and the wait and just removes
    // the folder.
    a.pid = -1;
    a.stop();
}

TEST(Mounts, SameSeedAndStepServeTheSameBlocks) {
    MountedInstrument a, b;
    std::vector<std::string> options = {"--seed", "9", "--step", "0.7", "--clock", "25,01,01,12,00,00",
                                        "--dose-rate", "2"};
    ASSERT_EQ(a.start(options), 0);
    ASSERT_EQ(b.start(options), 0);
    std::set<std::string> counts;
    for (int i = 0; i < 6; ++i) {
        // The call types alternate in opposite ways: on even rounds the first instrument is read
        // directly and the second plainly, on odd rounds the reverse. Equal blocks therefore also
        // show that the call type has no influence.
        std::string x = a.fresh_block(i % 2 == 0), y = b.fresh_block(i % 2 == 1);
        ASSERT_EQ(x.size(), 512u);
        EXPECT_EQ(x, y) << i;
        counts.insert(parse_block(x.c_str()).values['c']);
    }
    EXPECT_GT(counts.size(), 1u);  // the readings do move from block to block
    EXPECT_EQ(a.stop(), 0);
    EXPECT_EQ(b.stop(), 0);
}

// Runs the instrument on a fresh mount point with its control socket at a
// path of `length` bytes. Returns its exit status and what it wrote to
// stderr; -1 when it was still running after a second with its socket in
// place (it took the path), -3 when it was running without the socket.
static int run_with_socket_path(size_t length, std::string& err) {
    char tmpl[] = "/tmp/dosilink-socket-test.XXXXXX";
    if (!mkdtemp(tmpl)) return -2;
    // The socket gets its own folder, whose name is padded with x to reach the wanted length. For
    // 107 bytes the folder path grows to 94, and "/control.sock" adds 13.
    std::string dir = tmpl, mnt = dir + "/drive", sock = dir + "/";
    mkdir(mnt.c_str(), 0755);
    while (sock.size() + std::strlen("/control.sock") < length) sock += 'x';
    mkdir(sock.c_str(), 0755);
    sock += "/control.sock";
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return -2;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fd[1], 2);
        close(pipe_fd[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // The cast matters because execl takes variable arguments and needs a pointer-sized end
        // marker.
        execl(INSTRUMENT_BINARY, INSTRUMENT_BINARY, mnt.c_str(), "--control", sock.c_str(), (char*)nullptr);
        _exit(127);
    }
    // The parent has to give up its write end, or the read loop below would never see the end of
    // the pipe.
    close(pipe_fd[1]);
    int status = 0, result = -1;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // 128 stands for an end by signal, which keeps it apart from the -1 that means still
            // running.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            break;
        }
        usleep(10 * 1000);
    }
    if (result == -1) {
        struct stat st;
        // Still running is not enough: a socket must exist at exactly this path, so a shortened
        // path would be noticed.
        if (stat(sock.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) result = -3;  // running, but no socket
        kill(pid, SIGTERM);
        // Once the child is gone its write end is closed, and the reads below finish instead of
        // blocking.
        waitpid(pid, &status, 0);
    }
    char buf[1024];
    ssize_t n;
    while ((n = read(pipe_fd[0], buf, sizeof buf)) > 0) err.append(buf, size_t(n));
    close(pipe_fd[0]);
    EXPECT_FALSE(mounted(mnt));
    // Removal goes from the inside out, because rmdir takes empty folders only. The unlink may
    // fail harmlessly when no socket was made.
    rmdir(mnt.c_str());
    unlink(sock.c_str());
    rmdir(sock.substr(0, sock.rfind('/')).c_str());
    rmdir(dir.c_str());
    return result;
}

TEST(Mounts, ControlSocketPathOverTheUnixLimitIsRefusedClearly) {
    // sun_path holds 108 bytes with its terminating zero.
    struct { size_t length; bool refused; } table[] = {{107, false}, {108, true}, {200, true}};
    // 107 bytes and the zero just fill the 108. A path of 108 bytes would need 109.
    for (const auto& c : table) {
        std::string err;
        int result = run_with_socket_path(c.length, err);
        if (c.refused) {
            EXPECT_EQ(result, 1) << c.length;
            EXPECT_NE(err.find("dosilink-instrument: control socket path too long: /tmp/"), std::string::npos)
                << c.length << ": " << err;
        } else {
            EXPECT_EQ(result, -1) << c.length << ": " << err;
            // An accepted path must not produce any message either.
            EXPECT_EQ(err, "") << c.length;
        }
    }
}
