// `dosilink-cli diary csv DIARY [-o OUT] [--mode M] [--from T] [--to T]
// [--excel]`: every record row (or those of the mode and span asked) as one
// CSV line, in file order, streamed (the output is written in blocks as rows
// come); --excel writes the spreadsheet form. Main thread; with -o, while
// it reads, a writer thread that alone writes the output (CsvWriter) and,
// for every record plain, a converter thread (CsvConverter); what they own
// is the main thread's again once they are stopped.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "diary/diary_csv.h"
#include "cli/diary/record_filter.h"
#include "cli/diary/diary_input.h"
#include "cli/diary/diary_output.h"
#include "cli/diary/diary_verdict.h"
#include "platform/cli_file.h"
#include "platform/table_scan.h"
#include "diary/diary_format.h"

namespace {

// Output goes out in blocks of about this size.
constexpr size_t OUT_BLOCK = 1u << 20;
// Standard output holds back at most this much CSV for the table search
// before the conversion waits for it (the search reads far faster).
constexpr size_t HOLD_LIMIT = 64u << 20;
// -o: the disk is asked to take the file every this many bytes.
constexpr uint64_t WRITEBACK_BLOCK = 8u << 20;

// Which records the CSV keeps: --mode, --from and --to as read.
struct CsvFilter {
    bool any;             // some filter is given; false: every record is kept, nothing looked at
    bool have_mode;
    int mode;
    FilterTimeRange range;
};

// -o: the blocks are written on a thread of their own, so that putting the
// file in place costs little more than converting it; one block waits
// while one is written and the next is filled. Its fields are guarded by
// lock; out belongs to the thread from start to stop.
struct CsvWriter {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> pending;  // the block handed over, pending_used bytes of it
    size_t pending_used = 0;
    bool has_pending = false;
    bool stop = false;
};

// -o of every record, plain: the rows are converted on a thread of their
// own too, while this one reads the diary (and the reader checks the
// numbering and the dates in order). Each row's texts are copied into its
// batch, in the diary's order; one batch waits while one is converted and
// the next is filled. Guarded by lock; from start to stop the run's
// buffer, cache and writer are the converter's.
struct CsvBatch {
    std::vector<DiaryRecord> rows;  // texts as offsets in at until converted
    std::vector<uint32_t> at;       // per row: number, value, unit, dose_minutes, stat_error, instrument
    std::vector<char> text;
};
constexpr size_t BATCH_ROWS = 4096;
constexpr int ROW_TEXTS = 6;
struct CsvConverter {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    CsvBatch filling;  // the reading thread's
    CsvBatch pending;
    bool has_pending = false;
    bool stop = false;
    bool have_instrument = false;      // the reading thread's: the instrument text last copied
    uint32_t instrument_at = 0;        // into filling, where, and its size
    size_t instrument_size = 0;
};

struct CsvRun {
    CliOutput* out;
    std::vector<char> buffer;       // OUT_BLOCK and room for the longest line; grows for a longer one
    size_t used;
    CliCsvCache cache;
    const CsvFilter* filter;
    bool excel;
    std::vector<char> line;         // --excel: the plain line, before its spreadsheet form
    uint64_t kept;                  // records written
    bool hold;                      // nothing is written: the file is refused
    CliVerdict verdict;
    CliTableScan* scan;             // standard output: the table search still to be heard; else null
    std::vector<char> held;         // the CSV made while it searches
    CsvWriter* writer;              // -o while converting; else null (written here)
    CsvConverter* converter;        // -o of every record, plain, while reading; else null
};

void writer_main(CsvWriter* w, CliOutput* out) {
    std::vector<char> block;
    uint64_t started = 0;  // bytes the disk has been asked to take
    for (;;) {
        size_t used;
        {
            std::unique_lock<std::mutex> hold(w->lock);
            w->changed.wait(hold, [w] { return w->has_pending || w->stop; });
            if (!w->has_pending) return;
            block.swap(w->pending);
            used = w->pending_used;
            w->has_pending = false;
        }
        w->changed.notify_all();
        cli_output_write(out, block.data(), used);
        // The disk takes the file as it comes, not all at the commit's sync.
        if (out->file != nullptr && out->written - started >= WRITEBACK_BLOCK) {
            cli_file_start_writeback(out->file);
            started = out->written;
        }
    }
}

// Hands the run's block to the writer, and takes an empty one back.
void writer_hand_over(CsvRun* run) {
    CsvWriter* w = run->writer;
    {
        std::unique_lock<std::mutex> hold(w->lock);
        w->changed.wait(hold, [w] { return !w->has_pending; });
        run->buffer.swap(w->pending);
        w->pending_used = run->used;
        w->has_pending = true;
    }
    w->changed.notify_all();
    if (run->buffer.size() < OUT_BLOCK + 64 * 1024) run->buffer.resize(OUT_BLOCK + 64 * 1024);
}

// Once every block handed over is written; the output is this thread's again.
void writer_stop(CsvRun* run) {
    if (run->writer == nullptr) return;
    CsvWriter* w = run->writer;
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->stop = true;
    }
    w->changed.notify_all();
    w->thread.join();
    run->writer = nullptr;
}

bool keeps(const CsvFilter& f, const DiaryRecord& r) {
    if (f.have_mode && r.mode != f.mode) return false;
    if (f.range.have_from || f.range.have_to) {
        int64_t t;
        // A row whose date is no real one cannot be said to be in the span.
        if (!filter_record_time(r, &t) || !filter_time_range_keeps(f.range, t)) return false;
    }
    return true;
}

// The spreadsheet form of the record's line, through run->line.
size_t put_excel(CsvRun* run, const DiaryRecord& r, size_t bound) {
    if (run->line.size() < bound) run->line.resize(bound);
    char* end = cli_csv_put_line(run->line.data(), r, &run->cache);
    std::string_view plain(run->line.data(), static_cast<size_t>(end - run->line.data()));
    char* at = run->buffer.data() + run->used;
    return static_cast<size_t>(cli_csv_excel_put_line(at, plain) - run->buffer.data());
}

// Takes the table search's result once it has come (with wait, or with
// the held CSV at its limit, once it comes): the held CSV goes out, or, for
// a table that ends before the footer, nothing ever does. false while it
// is still searching.
bool settle(CsvRun* run, bool wait) {
    if (!wait && !cli_table_scan_done(run->scan) && run->held.size() < HOLD_LIMIT) return false;
    bool sound = cli_table_scan_finish(run->scan);
    run->scan = nullptr;
    if (!sound) run->hold = true;
    else if (!run->held.empty()) cli_output_write(run->out, run->held.data(), run->held.size());
    std::vector<char>().swap(run->held);
    return true;
}

void flush(CsvRun* run) {
    if (run->scan != nullptr && !settle(run, false))
        run->held.insert(run->held.end(), run->buffer.data(), run->buffer.data() + run->used);
    else if (!run->hold && run->writer != nullptr)
        writer_hand_over(run);
    else if (!run->hold)
        cli_output_write(run->out, run->buffer.data(), run->used);
    run->used = 0;
}

// Room in the buffer for a line of at most bound bytes.
void make_room(CsvRun* run, size_t bound) {
    if (run->buffer.size() - run->used < bound) {
        flush(run);
        if (run->buffer.size() < bound) run->buffer.resize(bound);
    }
}

// Every record, plain: the common case, kept to the least work per row.
void on_record(void* ctx, const DiaryRecord& r) {
    CsvRun* run = static_cast<CsvRun*>(ctx);
    if (run->hold) return;
    make_room(run, cli_csv_line_bound(r, &run->cache));
    run->used = static_cast<size_t>(cli_csv_put_line(run->buffer.data() + run->used, r, &run->cache) -
                                    run->buffer.data());
    if (run->used >= OUT_BLOCK) flush(run);
}

std::string_view text_at(const CsvBatch& b, uint32_t at, size_t size) {
    return std::string_view(b.text.data() + at, size);
}

void converter_main(CsvRun* run) {
    CsvConverter* c = run->converter;
    CsvBatch batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(c->lock);
            c->changed.wait(hold, [c] { return c->has_pending || c->stop; });
            if (!c->has_pending) return;
            std::swap(batch, c->pending);
            c->has_pending = false;
        }
        c->changed.notify_all();
        for (size_t i = 0; i < batch.rows.size(); ++i) {
            DiaryRecord& r = batch.rows[i];
            const uint32_t* at = &batch.at[i * ROW_TEXTS];
            r.number = text_at(batch, at[0], r.number.size());
            r.value = text_at(batch, at[1], r.value.size());
            r.unit = text_at(batch, at[2], r.unit.size());
            r.dose_minutes = text_at(batch, at[3], r.dose_minutes.size());
            r.stat_error = text_at(batch, at[4], r.stat_error.size());
            r.instrument = text_at(batch, at[5], r.instrument.size());
            on_record(run, r);
        }
        batch.rows.clear();
        batch.at.clear();
        batch.text.clear();
    }
}

void converter_hand_over(CsvConverter* c) {
    {
        std::unique_lock<std::mutex> hold(c->lock);
        c->changed.wait(hold, [c] { return !c->has_pending; });
        std::swap(c->filling, c->pending);
        c->has_pending = true;
    }
    c->changed.notify_all();
    c->have_instrument = false;  // the next batch copies it again
}

uint32_t copy_text(CsvBatch* b, std::string_view v) {
    uint32_t at = static_cast<uint32_t>(b->text.size());
    b->text.insert(b->text.end(), v.begin(), v.end());
    return at;
}

// Every record, plain, converted on the converter's thread.
void on_record_copied(void* ctx, const DiaryRecord& r) {
    CsvConverter* c = static_cast<CsvRun*>(ctx)->converter;
    CsvBatch& b = c->filling;
    b.rows.push_back(r);
    b.at.push_back(copy_text(&b, r.number));
    b.at.push_back(copy_text(&b, r.value));
    b.at.push_back(copy_text(&b, r.unit));
    b.at.push_back(copy_text(&b, r.dose_minutes));
    b.at.push_back(copy_text(&b, r.stat_error));
    // The description in force stays for many rows: copied once a batch,
    // and again when its text changes (the reader may keep a new one where
    // the old one was).
    if (!c->have_instrument || text_at(b, c->instrument_at, c->instrument_size) != r.instrument) {
        c->have_instrument = true;
        c->instrument_size = r.instrument.size();
        c->instrument_at = copy_text(&b, r.instrument);
    }
    b.at.push_back(c->instrument_at);
    if (b.rows.size() >= BATCH_ROWS) converter_hand_over(c);
}

// Once every row read is converted; the buffer is this thread's again.
void converter_stop(CsvRun* run) {
    CsvConverter* c = run->converter;
    if (c == nullptr) return;
    if (!c->filling.rows.empty()) converter_hand_over(c);
    {
        std::lock_guard<std::mutex> hold(c->lock);
        c->stop = true;
    }
    c->changed.notify_all();
    c->thread.join();
    run->converter = nullptr;
}

// With filters or --excel.
void on_record_chosen(void* ctx, const DiaryRecord& r) {
    CsvRun* run = static_cast<CsvRun*>(ctx);
    if (run->hold) return;
    if (run->filter->any && !keeps(*run->filter, r)) return;
    ++run->kept;
    if (!run->excel) {
        on_record(ctx, r);
        return;
    }
    size_t line_bound = cli_csv_line_bound(r, &run->cache);
    make_room(run, cli_csv_excel_bound(line_bound));
    run->used = put_excel(run, r, line_bound);
    if (run->used >= OUT_BLOCK) flush(run);
}

void on_malformed(void* ctx, uint64_t offset, const char* why) {
    cli_verdict_malformed(&static_cast<CsvRun*>(ctx)->verdict, offset, why);
}

struct CsvArgs {
    std::string diary, out, mode, from, to;
    bool excel = false;
};

int run_csv(const CsvArgs& a) {
    const std::string& diary = a.diary;
    const std::string& out_path = a.out;
    CsvFilter filter{};
    filter.have_mode = !a.mode.empty();
    if (filter.have_mode) filter_parse_mode(a.mode, &filter.mode);
    if (filter_time_range_set("csv", a.from, a.to, &filter.range) != 0) return CLI_EXIT_USAGE;
    filter.any = filter.have_mode || filter.range.have_from || filter.range.have_to;
    CliInput in;
    if (cli_input_open("csv", diary, &in) != 0) return CLI_EXIT_FAILURE;
    CliOutput out;
    if (cli_output_open("csv", out_path, in, CLI_OUTPUT_ACCESS_OWN, &out) != 0) {
        cli_input_close(&in);
        if (!out.is_input) return CLI_EXIT_FAILURE;
        std::fprintf(stderr, "dosilink-cli diary csv: %s is the diary itself; not overwritten\n", out_path.c_str());
        return CLI_EXIT_USAGE;
    }
    // A file the program refuses is read only for the reason, nothing
    // converted. -o is written aside and put in place only when the read
    // found nothing to refuse. Standard output: a regular file written from
    // its end is cut back to where it began (after a refusal, or when the
    // run is ended from outside), the null device keeps nothing, and what
    // cannot be taken back (a pipe, a terminal, a file written over from
    // within) gets no byte before the table search, beside the conversion,
    // has found the table's end at the footer.
    bool hold = in.size == 0 || !cli_input_ends_with_footer(&in);
    auto run = std::make_unique<CsvRun>(CsvRun{&out, std::vector<char>(OUT_BLOCK + 64 * 1024), 0, CliCsvCache{},
                                               &filter, a.excel, {}, 0, hold, CliVerdict{}, nullptr, {}, nullptr, nullptr});
    cli_verdict_init(&run->verdict);
    uint64_t stdout_at = 0, stdout_end = 0;
    CliStdoutKind stdout_kind = out_path.empty() ? cli_stdout_kind(&stdout_at, &stdout_end) : CLI_STDOUT_STREAM;
    if (stdout_kind == CLI_STDOUT_FILE && stdout_at < stdout_end) stdout_kind = CLI_STDOUT_STREAM;
    if (stdout_kind == CLI_STDOUT_FILE) cli_stdout_guard(stdout_at);
    CliTableScan scan;
    if (out_path.empty() && !hold && stdout_kind == CLI_STDOUT_STREAM) {
        cli_table_scan_start(&scan, in.file, in.size, in.footer_read, cli_table_ends_at_footer);
        run->scan = &scan;
    }
    CsvWriter writer;
    if (!out_path.empty() && !hold) {
        run->writer = &writer;
        writer.thread = std::thread(writer_main, &writer, &out);
    }
    std::string header = a.excel ? std::string(CLI_CSV_BOM) + cli_csv_excel_header() : cli_csv_header();
    std::memcpy(run->buffer.data(), header.data(), header.size());
    run->used = hold ? 0 : header.size();
    DiaryReader reader;
    CsvConverter converter;
    bool chosen = filter.any || a.excel;
    if (run->writer != nullptr && !chosen) {
        run->converter = &converter;
        converter.thread = std::thread(converter_main, run.get());
    }
    DiaryReaderHooks hooks{run.get(), chosen ? on_record_chosen : run->converter ? on_record_copied : on_record,
                           nullptr, on_malformed, nullptr};
    int rc = cli_input_stream("csv", &in, &reader, hooks);
    converter_stop(run.get());
    if (run->scan != nullptr) settle(run.get(), true);  // before the file it reads is closed
    writer_stop(run.get());
    hold = run->hold;
    CliRefusal why = cli_verdict_refusal(reader, run->verdict);
    if (!why.refused && hold) why = CliRefusal{true, false, true, 0, "the program does not accept the file as a diary"};
    // A diary that a program wrote while it was read is no damaged one, and
    // one written anew meanwhile gives no CSV of any one moment of it.
    bool changed = rc == 0 && cli_input_changed(&in, why.refused);
    cli_input_close(&in);
    bool failed = rc != 0 || changed || why.refused;
    if (failed && stdout_kind == CLI_STDOUT_FILE && cli_stdout_cut_back(stdout_at, out.written) != 0)
        std::fprintf(stderr, "dosilink-cli diary csv: standard output could not be cut back to where it began\n");
    if (failed) cli_stdout_unguard();
    if (rc != 0) {
        cli_output_discard(&out);
        return CLI_EXIT_FAILURE;  // the read error is told
    }
    if (changed) {
        // Only a pipe or a terminal that already has the CSV keeps it.
        bool gone = out_path.empty() && stdout_kind == CLI_STDOUT_STREAM && out.written > 0;
        cli_output_discard(&out);
        std::fprintf(stderr,
                     "dosilink-cli diary csv: %s: the file changed while it was read (a program is writing it); "
                     "%s; run csv again\n",
                     diary.c_str(), gone ? "the CSV written so far is not to be trusted" : "nothing written");
        return CLI_EXIT_FAILURE;
    }
    if (why.refused) {
        cli_output_discard(&out);
        cli_verdict_tell_refusal("csv", diary, why);
        return CLI_EXIT_FAILURE;
    }
    flush(run.get());
    int committed = cli_output_commit("csv", &out);
    if (committed != 0 && stdout_kind == CLI_STDOUT_FILE && cli_stdout_cut_back(stdout_at, out.written) != 0)
        std::fprintf(stderr, "dosilink-cli diary csv: standard output could not be cut back to where it began\n");
    cli_stdout_unguard();
    if (committed != 0) return CLI_EXIT_FAILURE;
    int code = cli_verdict_tell_left_out("csv", diary, run->verdict);
    if (filter.any && run->kept == 0)
        std::fprintf(stderr,
                     "dosilink-cli diary csv: %s: no records of the mode and time asked; the CSV holds its "
                     "header only\n",
                     diary.c_str());
    return code;
}

}  // namespace

void cli_add_diary_csv(CLI::App& diary, int* exit_code) {
    auto args = std::make_shared<CsvArgs>();
    CLI::App* cmd = diary.add_subcommand("csv", "every record row as a CSV line (RFC 4180, UTF-8)");
    cmd->add_option("DIARY", args->diary, "the diary (.html)")->required();
    cmd->add_option("-o,--output", args->out, "the CSV file to write (default: standard output)");
    cmd->add_option("--mode", args->mode, "only the records of this mode: Scan, Gamma, Dose, Alpha or Beta")
        ->check(filter_mode_validator());
    filter_add_time_options(cmd, &args->from, &args->to);
    cmd->add_flag("--excel", args->excel,
                  "for a spreadsheet where the decimal mark is a comma: UTF-8 with BOM, ';' between "
                  "fields, decimal commas, the time as YYYY-MM-DD HH:MM:SS");
    cmd->callback([args, exit_code] { *exit_code = run_csv(*args); });
}
