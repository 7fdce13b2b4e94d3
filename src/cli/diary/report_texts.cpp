// The chart's and the report's texts, Russian and English, UTF-8. Pure; any
// thread.
#include "cli/diary/report_texts.h"

// Holds the chart's and report's wording as Russian and English pairs and hands out pointers to
// these constant strings, so callers free nothing. Each lookup checks its index against the
// table's range, then pick chooses the language. An index out of range yields a fallback text,
// never null.
struct TextPair { const char* ru; const char* en; };

// Indexed by ReportTextId, so the rows must stand in the enum's order: a row out of place shifts
// the texts after it, and one too few leaves null pointers at the end. Rows with %llu are format
// strings that need an unsigned long long argument.
static const TextPair TEXTS[RT_COUNT_OF_TEXTS] = {
    {"Отчёт по журналу", "Diary report"},
    {"Приборы", "Instruments"},
    {"(описание прибора не записано)", "(no instrument description recorded)"},
    {"Период записи", "Time span"},
    {"—", "to"},
    {"Записи по режимам", "Records per mode"},
    {"Режим", "Mode"},
    {"Записей", "Records"},
    {"Единица", "Unit"},
    {"Минимум", "Minimum"},
    {"Максимум", "Maximum"},
    {"Среднее", "Mean"},
    {"Время выше порога", "Time over threshold"},
    {"Превышений порога", "Threshold crossings"},
    {"Всего записей", "All records"},
    {"без числового значения", "without a numeric value"},
    {"неизвестный режим", "unknown mode"},
    {"Графики", "Charts"},
    {"Нет записей", "No records"},
    {"значения ≤ 0 показаны на нижней границе", "values ≤ 0 drawn on the bottom edge"},
    {"нет значений больше нуля: линейная шкала", "no values above zero: linear scale"},
    {"логарифмическая шкала", "logarithmic scale"},
    {"… и ещё %llu", "… and %llu more"},
    {"красным — записи выше порога", "red: records over threshold"},
    {"%llu строка не прочитана и пропущена", "%llu row could not be read and is left out"},
    {"%llu строки не прочитаны и пропущены", "%llu rows could not be read and are left out"},
    {"%llu строк не прочитаны и пропущены", "%llu rows could not be read and are left out"},
    {"линия — медиана, полоса — от минимума до максимума",
     "line: median, band: minimum to maximum"},
};

// Indexed by the same mode numbers that filter_parse_mode gives, 0 for Scan to 4 for Beta; UNITS
// below follows the same order.
static const TextPair MODES[5] = {
    {"Поиск", "Scan"}, {"Гамма", "Gamma"}, {"Доза", "Dose"}, {"Альфа", "Alpha"}, {"Бета", "Beta"},
};

static const TextPair UNITS[5] = {
    {"1/с", "1/s"}, {"мкЗв/ч", "µSv/h"}, {"мкЗв", "µSv"},
    {"1/(мин·см²)", "1/(min·cm²)"}, {"1/(мин·см²)", "1/(min·cm²)"},
};

static const char* pick(const TextPair& t, int language) { return language == 0 ? t.ru : t.en; }

const char* report_text(ReportTextId id, int language) {
    // RT_COUNT_OF_TEXTS itself is refused too, being one past the last row.
    if (id < 0 || id >= RT_COUNT_OF_TEXTS) return "";
    return pick(TEXTS[id], language);
}

const char* report_mode_name(int mode, int language) {
    // Mode -1, for example, reads "unknown mode" in English, while report_mode_unit gives it an
    // empty unit.
    if (mode < 0 || mode > 4) return report_text(RT_UNKNOWN_MODE, language);
    return pick(MODES[mode], language);
}

const char* report_mode_unit(int mode, int language) {
    if (mode < 0 || mode > 4) return "";
    return pick(UNITS[mode], language);
}
