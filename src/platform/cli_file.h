// The diary subcommands' file calls that differ per platform: what a path
// names, opening an input without ever waiting on a FIFO or a device, a
// file's identity, creating a temporary output exclusively, and putting it in
// place. cli_file_posix.cpp natively, cli_file_win.cpp in the Windows build.
// Errors are errno values (the Windows side maps its own onto them).
// Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

enum CliFileKind {
    CLI_FILE_MISSING,  // nothing by that name
    CLI_FILE_REGULAR,
    CLI_FILE_FOLDER,
    CLI_FILE_DEVICE,   // a character or block device (NUL or CON on Windows)
    CLI_FILE_FIFO,     // a named pipe
    CLI_FILE_OTHER,    // a socket, or what the system does not tell
};

// Which file a name leads to: every name of one file (a hard link, a
// symbolic link, another spelling of the path) gives the same two values.
struct CliFileId {
    uint64_t volume;  // st_dev; the volume's serial number on Windows
    uint64_t index;   // st_ino; the file index on Windows
};

inline bool cli_file_same(const CliFileId& a, const CliFileId& b) {
    return a.volume == b.volume && a.index == b.index;
}

struct CliFileInfo {
    CliFileKind kind;  // of the file the path leads to, symbolic links followed
    bool link;         // the path itself is a symbolic link (kind MISSING: to nothing)
    CliFileId id;      // when kind is not MISSING
    uint64_t size;     // when kind is REGULAR
    unsigned mode;     // permission bits (0777 of them); 0 on Windows
    unsigned owner;    // uid and gid natively; 0 on Windows
    unsigned group;
};

// What path names. 0 with *info (kind CLI_FILE_MISSING when there is nothing,
// a missing folder on the way included); 1 with *error when it cannot be told.
int cli_file_look(const std::string& path, CliFileInfo* info, int* error);

// Opens path for reading, binary. A path that leads to anything but a
// regular file is refused on the open file before any read, and the open
// itself never waits (a FIFO without a writer, a device). 0 with *f and the
// open file's *info; 1 with *error, or with *error 0 and info->kind when the
// file is no regular one.
int cli_file_open_read(const std::string& path, std::FILE** f, CliFileInfo* info, int* error);

// The path of the file a symbolic link finally leads to. 0; 1 with *error.
int cli_file_resolve(const std::string& path, std::string* target, int* error);

// Creates a file named stem followed by six random letters or digits, one
// that did not exist (never through a symbolic link: an existing name of any
// kind is passed over), open for reading and writing, binary, with
// permission bits 0600 natively. 0 with *f and *path; 1 with *error.
int cli_file_create_temp(const std::string& stem, std::FILE** f, std::string* path, int* error);

// The permission bits a new file gets here: 0666 less the umask (0 on Windows).
unsigned cli_file_new_mode();
// Gives the open file f the permission bits mode and, when keep_owner, the
// owner and group given as far as this process may (natively; nothing on
// Windows, where a file takes its folder's access rules). 0; 1 with *error.
int cli_file_set_access(std::FILE* f, unsigned mode, bool keep_owner, unsigned owner, unsigned group,
                        int* error);

// Writes f's buffered bytes and has the system put them on the disk. 0; 1 with *error.
int cli_file_sync(std::FILE* f, int* error);
// Writes f's buffered bytes and starts putting what it holds on the disk
// without waiting, so that a later cli_file_sync has little left to do
// (Linux; elsewhere only the buffered bytes). A failure is left to that sync.
void cli_file_start_writeback(std::FILE* f);
// Puts the file named from in the place of to in one step, replacing a
// regular file there. 0; 1 with *error.
int cli_file_replace(const std::string& from, const std::string& to, int* error);
// Removes the file named path (only ever one this run created).
void cli_file_remove(const std::string& path);

// Standard output as bytes, as written (Windows would make LF CR LF).
void cli_file_binary_stdout();

// Standard output, for a result that may have to be taken back whole.
enum CliStdoutKind {
    CLI_STDOUT_STREAM,  // a pipe, a terminal, a socket...: what is written is gone
    CLI_STDOUT_FILE,    // a regular file: cut back to where the result began
    CLI_STDOUT_NULL,    // the null device: nothing written is kept
};
// What standard output is; for a file, *begins_at is where what is written
// now will begin (its end when opened for appending) and *ends_at where the
// file ends now.
CliStdoutKind cli_stdout_kind(uint64_t* begins_at, uint64_t* ends_at);
// From now until cli_stdout_unguard, standard output (a file whose end is at)
// is written unbuffered, so that what it holds past at is this run's, and a
// run ended from outside (Ctrl-C, SIGTERM, SIGHUP) cuts it back to at.
void cli_stdout_guard(uint64_t at);
void cli_stdout_unguard();
// Takes back the written bytes this run put into standard output's file
// from at, and only them: what came after them (a message on stderr sharing
// the file) is kept, moved to at. Nothing is done when written is 0.
// 0 done; 1 failed.
int cli_stdout_cut_back(uint64_t at, uint64_t written);

// The size the open file has now. 0; 1 when it cannot be told.
int cli_file_size_now(std::FILE* f, uint64_t* size);
