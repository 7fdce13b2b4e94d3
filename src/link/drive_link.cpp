// The drive link: the D-to-Z scan for the instrument's removable drive, the
// handshake that recognises it, and the two exchanges (command block to
// ZATA.TXT, status block from DATA.TXT) that everything else goes through.
//
// Threads: find_device/probe_drive/handshake run on the session's thread
// before the poller exists; send_command (that thread) and
// link_poll_exchange (poller)
// serialise on exchange_lock, so a command never lands between the poller's
// status-command write and its status read, and two blocks are never written
// at once. The one command buffer is used only under that lock.
#include "link/drive_link.h"

#include <cstring>
#include <mutex>

#include "link/command_block.h"
#include "platform/block_io.h"

DriveLink drive_link;

static std::mutex exchange_lock;

// Unbuffered writes need a sector-aligned source; one static buffer, so
// nothing is allocated per exchange. Guarded by exchange_lock.
alignas(4096) static uint8_t command_buffer[COMMAND_BLOCK_SIZE];

// The place link_name_drive named; both empty: the D-to-Z scan.
static char named_letter;
static char named_root[DRIVE_LINK_ROOT_MAX];

static void set_drive(char letter) {
    drive_link.drive_text[0] = letter;
    drive_link.drive_text[1] = ':';
    drive_link.drive_text[2] = '\0';
    // "G:\DATA.TXT" and "G:\ZATA.TXT", from the drive's root: a drive-relative
    // "G:DATA.TXT" follows the process's current folder on that drive, which
    // the open-file dialog moves while the operator browses the instrument's
    // drive, and the instrument would be lost to the next poll.
    std::memcpy(drive_link.status_path, drive_link.drive_text, 2);
    std::memcpy(drive_link.status_path + 2, "\\DATA.TXT", 10);
    std::memcpy(drive_link.command_path, drive_link.status_path, 12);
    drive_link.command_path[3] = 'Z';
}

// A named folder's files: root, a separator unless it ends in one, the name.
static void set_root(const char* root) {
#ifdef _WIN32
    const char separator = '\\';
#else
    const char separator = '/';
#endif
    size_t n = std::strlen(root);
    drive_link.drive_text[0] = '\0';
    std::memcpy(drive_link.status_path, root, n);
    if (n == 0 || (root[n - 1] != '/' && root[n - 1] != '\\')) drive_link.status_path[n++] = separator;
    std::memcpy(drive_link.status_path + n, "DATA.TXT", 9);
    std::memcpy(drive_link.command_path, drive_link.status_path, n + 9);
    drive_link.command_path[n] = 'Z';
}

int link_name_drive(char letter, const char* root) {
    size_t n = root ? std::strlen(root) : 0;
    if (n >= sizeof named_root) return 1;
    named_letter = letter;
    if (n) std::memcpy(named_root, root, n);
    named_root[n] = '\0';
    return 0;
}

static void clear_drive() {
    drive_link.drive_text[0] = '\0';
    drive_link.status_path[0] = '\0';
    drive_link.command_path[0] = '\0';
}

// The status command's write, then the status read. Caller holds exchange_lock.
static int status_exchange() {
    if (!drive_link.status_buffer) return 1;
    build_command_block("2", command_buffer);
    if (plat::block_write(drive_link.command_path, command_buffer)) return 1;
    return plat::block_read(drive_link.status_path, drive_link.status_buffer);
}

int find_device() {
    // An empty or unready drive must not bring up a system box; kept for the run.
    plat::set_critical_error_mode();
    link_release_status_buffer();
    drive_link.status_buffer = static_cast<uint8_t*>(plat::page_alloc(1024));
    if (drive_link.status_buffer) {
        if (named_letter) {
            if (probe_drive(named_letter) == 0) return 0;
        } else if (named_root[0]) {
            set_root(named_root);
            if (handshake() == 0) return 0;
        } else {
            for (char letter = 'D'; letter <= 'Z'; ++letter)
                if (probe_drive(letter) == 0) return 0;
        }
    }
    // No drive: leave no path behind, so nothing can be sent anywhere later.
    clear_drive();
    return 1;
}

int probe_drive(char letter) {
    set_drive(letter);
    if (!plat::drive_is_removable(drive_link.drive_text)) return 1;
    return handshake();
}

int handshake() {
    std::lock_guard<std::mutex> hold(exchange_lock);
    // Existence test only: a drive without DATA.TXT gets no write at all.
    if (plat::block_file_exists(drive_link.status_path)) return 1;
    // The block read here is not parsed; the first poll cycle parses its own.
    return status_exchange();
}

int send_command(const char* text) {
    std::lock_guard<std::mutex> hold(exchange_lock);
    // A text too long for the block is refused rather than sent as an empty block.
    if (build_command_block(text, command_buffer)) return 1;
    return plat::block_write(drive_link.command_path, command_buffer);
}

int link_poll_exchange() {
    std::lock_guard<std::mutex> hold(exchange_lock);
    return status_exchange();
}

void link_release_status_buffer() {
    plat::page_free(drive_link.status_buffer);
    drive_link.status_buffer = nullptr;
}
