// `dosilink-cli diary plot`: one mode's normalized values over time as an SVG
// chart, in one streaming pass over the diary. Main thread only.
#include <cstdio>
#include <string>

#include "chart/chart_axis.h"
#include "chart/chart_titles.h"
#include "cli/diary/chart_input.h"
#include "cli/diary/record_filter.h"
#include "chart/chart_svg.h"
#include "cli/cli.h"
#include "cli/cli_usage.h"

// What one pass over the diary gathers. The reader's hooks get it as their ctx: plot_record fills
// votes, series and titles, plot_malformed the verdict, and run_plot reads them once the pass has
// ended.
struct PlotRun {
    int mode;
    FilterTimeRange range;
    ChartSeries series;
    ChartTitles titles;
    uint64_t votes[2];  // rows per language
    CliVerdict verdict;
};

static void plot_record(void* ctx, const DiaryRecord& r) {
    PlotRun* p = static_cast<PlotRun*>(ctx);
    // Counted before the filters below, so rows of other modes and times also weigh in on the
    // chart's language.
    if (r.language == 0 || r.language == 1) ++p->votes[r.language];
    if (r.mode != p->mode || !r.have_normalized) return;
    int64_t t;
    // A row without a usable time has no place on the time axis, so it is dropped even when no
    // span was asked for.
    if (!filter_record_time(r, &t)) return;
    if (!filter_time_range_keeps(p->range, t)) return;
    chart_series_add(&p->series, t, r.normalized_value, r.over_threshold);
    // Reached only by rows that are drawn, so the default title leaves out instruments seen only
    // in other modes or outside the span.
    chart_titles_see(&p->titles, r.instrument);
}

static void plot_malformed(void* ctx, uint64_t offset, const char* why) {
    cli_verdict_malformed(&static_cast<PlotRun*>(ctx)->verdict, offset, why);
}

struct PlotArgs {
    std::string diary, out, mode = "Gamma", from, to, title;
    bool log = false, linear = false, have_title = false;
    int width = 960, height = 480;
};

static int run_plot(const PlotArgs& a) {
    // One format under another's name misleads whatever opens it.
    std::string misnamed = cli_svg_name_problem(a.out);
    // Tested before anything is opened, so a refused name leaves no temporary file behind.
    if (!misnamed.empty()) {
        std::fprintf(stderr, "diary plot: --output: %s. See dosilink-cli diary plot --help\n", misnamed.c_str());
        return CLI_EXIT_USAGE;
    }
    PlotRun run{};
    filter_parse_mode(a.mode, &run.mode);
    // Comes before chart_series_init, so this early return has nothing to free; after it, success
    // and failure both run down to chart_series_free.
    if (filter_time_range_set("plot", a.from, a.to, &run.range) != 0) return CLI_EXIT_USAGE;
    chart_series_init(&run.series);
    DiaryReader reader;
    DiaryReaderHooks hooks{&run, plot_record, nullptr, plot_malformed, nullptr};
    CliOutput out;
    int exit_code = CLI_EXIT_OK;
    int rc = chart_read_diary("plot", a.diary, a.out, &out, &reader, hooks, &run.verdict, &exit_code);
    // When the read failed, nothing is drawn and the function returns what chart_read_diary left
    // in exit_code.
    if (rc == 0) {
        ChartOptions o;
        chart_options_default(&o);
        o.mode = run.mode;
        o.language = chart_diary_language(reader, run.votes);
        // With neither flag the chart picks the scale itself; the flags exclude each other, so
        // their order here decides nothing.
        o.scale = a.log ? CHART_SCALE_LOG : a.linear ? CHART_SCALE_LINEAR : CHART_SCALE_AUTO;
        o.have_from = run.range.have_from;
        o.have_to = run.range.have_to;
        o.from = run.range.from;
        o.to = run.range.to;
        // have_title rather than an empty test: --title "" is passed on as an empty title, not
        // replaced by the instruments.
        o.title = a.have_title ? a.title : chart_titles_text(run.titles);
        o.width = a.width;
        o.height = a.height;
        o.left_out = run.verdict.malformed;
        std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + chart_svg(run.series, o);
        rc = chart_write_output("plot", &out, svg);
        // An empty series still gives a written chart; this only adds a note on stderr and leaves
        // the exit code alone.
        if (rc == 0 && run.series.count == 0)
            std::fprintf(stderr, "dosilink-cli diary plot: no %s records with a value%s; the chart says so\n",
                         diary_mode_name(run.mode),
                         run.range.have_from || run.range.have_to ? " in the time asked" : "");
        exit_code = rc == 0 ? cli_verdict_tell_left_out("plot", a.diary, run.verdict) : CLI_EXIT_FAILURE;
    }
    chart_series_free(&run.series);
    return exit_code;
}

void cli_add_diary_plot(CLI::App& diary, int* exit_code) {
    // Shared because the options write into these fields and the callback reads them during
    // parsing, after this function has returned; the callback's copy of the pointer keeps them
    // alive.
    auto args = std::make_shared<PlotArgs>();
    CLI::App* cmd = diary.add_subcommand(
        "plot",
        "an SVG chart of one mode's values over time: the line of the medians over the band from "
        "lowest to highest, gaps in recording left open");
    cmd->add_option("DIARY", args->diary, "the diary (HTML)")->required();
    cmd->add_option("-o,--output", args->out, "the chart to write (SVG, a name ending in .svg)")->required();
    cmd->add_option("--mode", args->mode, "Scan, Gamma, Dose, Alpha or Beta (default Gamma)")
        ->check(filter_mode_validator());
    filter_add_time_options(cmd, &args->from, &args->to);
    CLI::Option* log = cmd->add_flag(
        "--log", args->log,
        "logarithmic value axis (without --log or --linear: logarithmic when the values span "
        "more than two decades)");
    CLI::Option* linear = cmd->add_flag("--linear", args->linear, "linear value axis");
    log->excludes(linear);
    cmd->add_option("--width", args->width, "the chart's width in pixels (default 960)")
        ->check(cli_number_check("a width in pixels", CHART_MIN_WIDTH, CHART_MAX_WIDTH, true));
    cmd->add_option("--height", args->height, "the chart's height in pixels (default 480)")
        ->check(cli_number_check("a height in pixels", CHART_MIN_HEIGHT, CHART_MAX_HEIGHT, true));
    CLI::Option* title =
        cmd->add_option("--title", args->title, "the chart's title (default: the instruments recorded)");
    cmd->callback([args, exit_code, title] {
        // Counted inside the callback, since only after parsing is it known whether --title was
        // given.
        args->have_title = title->count() > 0;
        *exit_code = run_plot(*args);
    });
}
