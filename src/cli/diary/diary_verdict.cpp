// The diary subcommands' shared verdict: what is refused and why, in check's
// words, the parts left out, the exit code. Main thread only.
#include "cli/diary/diary_verdict.h"

#include <cstdio>

#include "cli/cli.h"
#include "cli/cli_usage.h"
#include "diary/diary_format.h"

// A row the end of the file cut: such a file was cut short, which says more
// than its missing footer (the reader's own words for it).
static const char CUT_BY_END[] = "row cut short by the end of the file";

// Brings v to zero findings; the count and the list are reset together because the closing message
// subtracts one from the other.
void cli_verdict_init(CliVerdict* v) {
    v->malformed = 0;
    v->listed.clear();
}

// Counts every malformed part but keeps the offset and text of only the first CLI_VERDICT_LISTED,
// so a badly damaged file cannot grow the list without bound. The count may therefore exceed the
// list's size.
void cli_verdict_malformed(CliVerdict* v, uint64_t offset, const char* why) {
    ++v->malformed;
    if (v->listed.size() < CLI_VERDICT_LISTED) v->listed.emplace_back(offset, why);
}

const char* cli_verdict_empty_text() {
    return "the file is empty: no diary yet (the program would set it up as a new one)";
}

// Reports at most one footer finding. The tests run from absent to altered to followed by text,
// since the later ones make sense only once a footer was found. A missing footer is placed at the
// end of the file; with size 120 and other text starting at 100, the last case reports 20 bytes.
bool cli_verdict_footer_finding(const DiaryReader& r, uint64_t* offset, std::string* text) {
    if (r.footer_offset == DIARY_NO_OFFSET) {
        *offset = r.size;
        *text = "missing footer: the file does not end with \"" + std::string(diary_footer()) + "\"";
    } else if (!r.footer_whole) {
        *offset = r.footer_offset;
        *text = "the footer is cut short or changed: it is not \"" + std::string(diary_footer()) + "\"";
    } else if (r.after_footer_offset != DIARY_NO_OFFSET) {
        *offset = r.after_footer_offset;
        *text = "text after the footer (" + cli_count_text(r.size - r.after_footer_offset, "byte") + ")";
    } else {
        // offset and text are left untouched here, so callers may read them only after true.
        return false;
    }
    return true;
}

// Decides whether the whole file is refused, the gravest reason first. An empty file returns
// before no_diary or mendable is set, so its message carries neither the "not a diary" prefix nor
// the repair hint.
CliRefusal cli_verdict_refusal(const DiaryReader& r, const CliVerdict& v) {
    CliRefusal why{true, false, false, 0, {}};
    if (r.size == 0) {
        why.text = cli_verdict_empty_text();
        return why;
    }
    // No diary at all: nothing where its rows belong, or neither its head
    // nor a single row of it.
    if (r.gave_up || (!r.head_is_diary && r.record_count == 0)) {
        why.no_diary = true;
        // The first part noted explains the refusal best; without one the offset stays 0.
        if (!v.listed.empty()) {
            why.offset = v.listed.front().first;
            why.text = v.listed.front().second;
        } else {
            why.text = "the program does not accept the file as a diary";
        }
        return why;
    }
    why.mendable = true;
    // Must precede the footer check, which would otherwise report the same file as merely lacking
    // its footer.
    if (r.footer_offset == DIARY_NO_OFFSET && r.cut_at_end_offset != DIARY_NO_OFFSET) {
        why.offset = r.cut_at_end_offset;
        why.text = CUT_BY_END;
        return why;
    }
    if (cli_verdict_footer_finding(r, &why.offset, &why.text)) return why;
    // Malformed parts alone do not refuse a diary; they are left out and reported separately.
    return CliRefusal{false, false, false, 0, {}};
}

void cli_verdict_tell_refusal(const char* command, const std::string& path, const CliRefusal& why) {
    std::fprintf(stderr, "dosilink-cli diary %s: %s: %sbyte %llu: %s; nothing written%s\n", command, path.c_str(),
                 why.no_diary ? "not a diary: " : "", static_cast<unsigned long long>(why.offset), why.text.c_str(),
                 why.mendable ? " (dosilink-cli diary repair writes a copy the program accepts)" : "");
}

int cli_verdict_tell_left_out(const char* command, const std::string& path, const CliVerdict& v) {
    if (v.malformed == 0) return CLI_EXIT_OK;
    for (const auto& [offset, text] : v.listed)
        std::fprintf(stderr, "dosilink-cli diary %s: %s: byte %llu: %s (left out)\n", command, path.c_str(),
                     static_cast<unsigned long long>(offset), text);
    // With 23 malformed parts and 20 listed, this prints "and 3 more".
    if (v.malformed > v.listed.size())
        std::fprintf(stderr, "dosilink-cli diary %s: %s: and %llu more\n", command, path.c_str(),
                     static_cast<unsigned long long>(v.malformed - v.listed.size()));
    bool one = v.malformed == 1;
    std::fprintf(stderr, "dosilink-cli diary %s: %s: %s that could not be read %s left out (diary check lists %s)\n",
                 command, path.c_str(), cli_count_text(v.malformed, "part").c_str(), one ? "was" : "were",
                 one ? "it" : "them all");
    return CLI_EXIT_PARTIAL;
}
