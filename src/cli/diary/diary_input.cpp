// Input files of the diary subcommands: checked, opened, read in blocks.
// Main thread only.
#include "cli/diary/diary_input.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cli/diary/progress.h"
#include "diary/diary_format.h"

static int fail(const char* command, const std::string& path, const std::string& why) {
    std::fprintf(stderr, "dosilink-cli diary %s: %s: %s\n", command, path.c_str(), why.c_str());
    return 1;
}

static int seek_to(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET);
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET);
#endif
}

int cli_input_open(const char* command, const std::string& path, CliInput* in) {
    in->file = nullptr;
    in->size = 0;
    in->path = path;
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(st)) {
        if (st.type() == std::filesystem::file_type::not_found || ec == std::errc::no_such_file_or_directory)
            return fail(command, path, "no such file");
        return fail(command, path, "cannot be examined: " + ec.message());
    }
    if (std::filesystem::is_directory(st)) return fail(command, path, "is a folder, not a diary file");
    if (!std::filesystem::is_regular_file(st)) return fail(command, path, "is not a regular file");
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(command, path, "cannot be examined: " + ec.message());
    in->file = std::fopen(path.c_str(), "rb");
    if (in->file == nullptr) return fail(command, path, std::string("cannot be opened: ") + std::strerror(errno));
    in->size = size;
    return 0;
}

void cli_input_close(CliInput* in) {
    if (in->file != nullptr) std::fclose(in->file);
    in->file = nullptr;
}

int cli_input_read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    CliInput* in = static_cast<CliInput*>(ctx);
    if (seek_to(in->file, offset) != 0) return 1;
    return std::fread(buf, 1, len, in->file) == len ? 0 : 1;
}

int cli_input_stream(const char* command, CliInput* in, DiaryReader* r, const DiaryReaderHooks& hooks) {
    diary_reader_init(r, hooks);
    if (seek_to(in->file, 0) != 0) return fail(command, in->path, "cannot be read");
    int rc = diary_read_stream(in->file, in->size, r, progress_callback, nullptr);
    int read_errno = errno;  // before the bar's last write
    progress_end();
    if (rc != 0) return fail(command, in->path, std::string("cannot be read: ") + std::strerror(read_errno));
    return 0;
}

bool cli_input_ends_with_footer(CliInput* in) {
    std::string_view footer = diary_footer();
    if (in->size < footer.size()) return false;
    char tail[DIARY_FOOTER_SIZE];
    if (cli_input_read_at(in, in->size - footer.size(), tail, sizeof tail) != 0) return false;
    return std::string_view(tail, sizeof tail) == footer;
}

bool cli_same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}
