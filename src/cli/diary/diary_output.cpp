// Output files of the diary subcommands: checked, written beside, put in
// place. Main thread only.
#include "cli/diary/diary_output.h"

#include <cerrno>
#include <cstring>

static int fail(const char* command, const std::string& what, const std::string& why) {
    std::fprintf(stderr, "dosilink-cli diary %s: %s: %s\n", command, what.c_str(), why.c_str());
    return 1;
}

static std::string write_what(const CliOutput& out) {
    return "cannot write " + (out.path.empty() ? std::string("the output") : out.path);
}

std::string cli_output_temp_stem(const std::string& target) {
#ifdef _WIN32
    size_t cut = target.find_last_of("/\\");
#else
    size_t cut = target.rfind('/');
#endif
    size_t base = cut == std::string::npos ? 0 : cut + 1;
    // Room for the dot and the six random characters within 255 bytes, and a
    // cut that does not split a UTF-8 character.
    size_t keep = target.size() - base;
    if (keep > 200) {
        keep = 200;
        while (keep > 0 && (static_cast<unsigned char>(target[base + keep]) & 0xC0) == 0x80) --keep;
    }
    return target.substr(0, base + keep) + ".";
}

// Why target may not be written over, or "" when it may (a regular file
// that is not the input, or nothing yet). *is_input tells the one reason the
// caller words itself.
static std::string unusable(const CliFileInfo& info, const CliFileId& input, bool* is_input) {
    *is_input = false;
    if (info.kind == CLI_FILE_MISSING) return info.link ? "it is a symbolic link to nothing" : "";
    if (info.kind != CLI_FILE_REGULAR)
        return std::string(info.link ? "it leads to " : "it is ") + cli_file_kind_text(info.kind) +
               ", not a regular file";
    *is_input = cli_file_same(info.id, input);
    return *is_input ? "it is the diary itself" : "";
}

int cli_output_open(const char* command, const std::string& path, const CliInput& in, CliOutputAccess access,
                    CliOutput* out) {
    *out = CliOutput{nullptr, path, path, {}, 0, 0, in.id, false};
    if (path.empty()) {
        cli_file_binary_stdout();  // CRLF as written, not CR CR LF
        out->file = stdout;
        return 0;
    }
    CliFileInfo info;
    int error = 0;
    if (cli_file_look(path, &info, &error) != 0)
        return fail(command, write_what(*out), std::string("it cannot be examined: ") + std::strerror(error));
    std::string why = unusable(info, in.id, &out->is_input);
    if (out->is_input) return 1;
    if (!why.empty()) return fail(command, write_what(*out), why + "; nothing written");
    // A link to a regular file: that file is replaced and the link stays
    // what it is, as a write through the link would leave it.
    if (info.link && cli_file_resolve(path, &out->target, &error) != 0)
        return fail(command, write_what(*out), std::string("cannot follow its link: ") + std::strerror(error));
    if (cli_file_create_temp(cli_output_temp_stem(out->target), &out->file, &out->temp, &error) != 0)
        return fail(command, write_what(*out), std::strerror(error));
    bool exists = info.kind == CLI_FILE_REGULAR;
    unsigned mode = access == CLI_OUTPUT_ACCESS_INPUT ? in.mode : exists ? info.mode : cli_file_new_mode();
    if (cli_file_set_access(out->file, mode, exists, info.owner, info.group, &error) != 0) {
        cli_output_discard(out);
        return fail(command, write_what(*out), std::string("cannot set its permissions: ") + std::strerror(error));
    }
    return 0;
}

void cli_output_write(CliOutput* out, const void* data, size_t len) {
    if (len == 0 || out->write_error != 0) return;
    size_t n = std::fwrite(data, 1, len, out->file);
    out->written += n;  // a part that went out counts: a cut back takes it too
    if (n != len) out->write_error = errno != 0 ? errno : EIO;
}

int cli_output_flush(CliOutput* out) {
    if (out->write_error == 0 && std::fflush(out->file) != 0) out->write_error = errno != 0 ? errno : EIO;
    return out->write_error == 0 ? 0 : 1;
}

int cli_output_read_at(void* ctx, uint64_t offset, void* buf, size_t len) {
    CliOutput* out = static_cast<CliOutput*>(ctx);
    if (out->temp.empty() || cli_output_flush(out) != 0) return 1;
    CliInput view{out->file, out->written, out->temp, {0, 0}, 0, false};
    return cli_input_read_at(&view, offset, buf, len);
}

void cli_output_discard(CliOutput* out) {
    if (out->file != nullptr && out->file != stdout) std::fclose(out->file);
    out->file = nullptr;
    if (!out->temp.empty()) cli_file_remove(out->temp);
    out->temp.clear();
}

int cli_output_commit(const char* command, CliOutput* out) {
    std::string what = out->path.empty() ? std::string("the output") : out->path;
    int error = out->write_error;
    if (out->path.empty()) {
        if (error == 0 && std::fflush(stdout) != 0) error = errno != 0 ? errno : EIO;
        out->file = nullptr;
        if (error != 0) return fail(command, "writing " + what + " failed", std::strerror(error));
        return 0;
    }
    if (error == 0) cli_file_sync(out->file, &error);
    std::FILE* f = out->file;
    out->file = nullptr;
    if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        cli_output_discard(out);
        return fail(command, "writing " + what + " failed", std::strerror(error));
    }
    // What was checked before writing is checked again just before the
    // replacement: a name changed meanwhile into a device or into the diary
    // is not written over.
    CliFileInfo now;
    bool is_input = false;
    std::string why;
    if (cli_file_look(out->target, &now, &error) != 0) why = std::string("it cannot be examined: ") + std::strerror(error);
    else why = unusable(now, out->input, &is_input);
    if (why.empty() && cli_file_replace(out->temp, out->target, &error) != 0)
        why = std::string("cannot put it in place: ") + std::strerror(error);
    if (!why.empty()) {
        cli_output_discard(out);
        return fail(command, write_what(*out), why + "; nothing written");
    }
    out->temp.clear();
    return 0;
}
