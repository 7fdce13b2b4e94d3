// Input files of the diary subcommands: checked, opened, read in blocks.
// Main thread only.
#include "cli/diary/diary_input.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/diary/progress.h"
#include "diary/diary_format.h"
#include "platform/stream_seek.h"

static int fail(const char* command, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "dosilink-cli diary %s: %s: %s\n", command, path.c_str(), why.c_str());
    return 1;
}

const char* cli_file_kind_text(CliFileKind kind) {
    switch (kind) {
    case CLI_FILE_FOLDER: return "a folder";
    case CLI_FILE_DEVICE: return "a device";
    case CLI_FILE_FIFO: return "a FIFO (named pipe)";
    case CLI_FILE_OTHER: return "a socket or other special file";
    default: return "no regular file";
    }
}

static int refuse_kind(const char* command, const std::string& path, CliFileKind kind) {
    if (kind == CLI_FILE_MISSING) return fail(command, path, "no such file");
    if (kind == CLI_FILE_FOLDER) return fail(command, path, "is a folder, not a diary file");
    return fail(command, path, std::string("is ") + cli_file_kind_text(kind) + ", not a regular file");
}

int cli_input_open(const char* command, const std::string& path, CliInput* in) {
    *in = CliInput{nullptr, 0, path, {0, 0}, 0, false};
    // A look first, so that what is no regular file is never even opened
    // (opening some devices does something); the open file is then checked
    // again, in case the name changed in between.
    CliFileInfo info;
    int error = 0;
    if (cli_file_look(path, &info, &error) != 0)
        return fail(command, path, std::string("cannot be examined: ") + std::strerror(error));
    if (info.kind != CLI_FILE_REGULAR) return refuse_kind(command, path, info.kind);
    if (cli_file_open_read(path, &in->file, &info, &error) != 0) {
        if (error == 0) return refuse_kind(command, path, info.kind);
        if (error == ENOENT) return fail(command, path, "no such file");
        return fail(command, path, std::string("cannot be opened: ") + std::strerror(error));
    }
    in->size = info.size;
    in->id = info.id;
    in->mode = info.mode;
    // Every subcommand reads the diary as it is now; the stream stays at its start.
    cli_input_ends_with_footer(in);
    if (plat::stream_seek(in->file, 0) != 0) {
        cli_input_close(in);
        return fail(command, path, "cannot be read");
    }
    return 0;
}

void cli_input_close(CliInput* in) {
    if (in->file != nullptr) std::fclose(in->file);
    in->file = nullptr;
}

int cli_input_read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    return plat::stream_read_at(static_cast<CliInput*>(ctx)->file, offset, buf, len);
}

int cli_input_stream(const char* command, CliInput* in, DiaryReader* r, const DiaryReaderHooks& hooks) {
    diary_reader_init(r, hooks);
    if (plat::stream_seek(in->file, 0) != 0) return fail(command, in->path, "cannot be read");
    // The file as it was at open: a writer that appends puts its row where
    // the footer was and the footer after it, so the footer found at open
    // stands in for what is there now, and nothing past the size at open is
    // read.
    std::string_view footer = diary_footer();
    uint64_t from_file = in->footer_read ? in->size - footer.size() : in->size;
    std::vector<char> block(1 << 20);
    uint64_t done = 0;
    int rc = 0;
    bool stopped = false;
    while (done < from_file) {
        uint64_t left = from_file - done;
        size_t want = left < block.size() ? static_cast<size_t>(left) : block.size();
        size_t n = std::fread(block.data(), 1, want, in->file);
        if (n > 0) {
            done += n;
            if (diary_reader_feed(r, block.data(), n) != 0) {
                stopped = true;
                break;
            }
            progress_callback(nullptr, done, in->size);
        }
        if (n < want) {
            if (std::ferror(in->file)) rc = 1;
            stopped = true;  // shorter now than at open: the reader tells the cut
            break;
        }
    }
    if (rc == 0 && !stopped && in->footer_read) {
        diary_reader_feed(r, footer.data(), footer.size());
        progress_callback(nullptr, in->size, in->size);
    }
    int read_errno = errno;  // before the bar's last write
    if (rc == 0) diary_reader_finish(r);
    progress_end();
    if (rc != 0) return fail(command, in->path, std::string("cannot be read: ") + std::strerror(read_errno));
    return 0;
}

bool cli_input_ends_with_footer(CliInput* in) {
    std::string_view footer = diary_footer();
    if (in->size < footer.size()) return false;
    char tail[DIARY_FOOTER_SIZE];
    if (cli_input_read_at(in, in->size - footer.size(), tail, sizeof tail) != 0) return false;
    in->footer_read = std::string_view(tail, sizeof tail) == footer;
    return in->footer_read;
}

bool cli_input_changed(CliInput* in, bool refused) {
    uint64_t now = 0;
    if (in->file == nullptr || cli_file_size_now(in->file, &now) != 0) return false;
    if (!refused) return now < in->size;
    bool had_footer = in->footer_read;
    return now != in->size || (had_footer && !cli_input_ends_with_footer(in));
}

bool cli_table_ends_at_footer(DiaryReadAt read, void* ctx, uint64_t size, bool footer_read) {
    if (size < DIARY_FOOTER_SIZE) return false;
    static const char END[] = "</table>";
    constexpr size_t END_SIZE = sizeof END - 1;
    const uint64_t footer_at = size - DIARY_FOOTER_SIZE;
    // With the footer found there, the search stops where it begins: the
    // footer starts with the marker, which cannot overlap itself, so no
    // earlier one reaches into it, and the first one is the footer's when
    // none comes before.
    if (footer_read) size = footer_at;
    // The table's rows are full of '<' but hardly hold a 'b': looking for
    // the marker's 'b' keeps the search at memchr's pace. Blocks overlap by
    // the marker's length less one, so none is missed at a seam.
    std::vector<char> buf(CLI_INPUT_SEARCH_BLOCK);
    uint64_t at = 0;
    for (;;) {
        size_t n = static_cast<size_t>(size - at < buf.size() ? size - at : buf.size());
        if (read(ctx, at, buf.data(), n) != 0) return false;
        const char* base = buf.data();
        for (const char* p = base + 4; p < base + n;) {
            const char* b = static_cast<const char*>(std::memchr(p, 'b', static_cast<size_t>(base + n - p)));
            if (b == nullptr) break;
            if (static_cast<size_t>(base + n - (b - 4)) >= END_SIZE && std::memcmp(b - 4, END, END_SIZE) == 0)
                return at + static_cast<uint64_t>(b - 4 - base) == footer_at;
            p = b + 1;
        }
        if (at + n == size) return footer_read;
        at += n - (END_SIZE - 1);
    }
}
