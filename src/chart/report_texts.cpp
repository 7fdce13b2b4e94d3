// The chart's and the report's texts, Russian and English, UTF-8. Pure; any
// thread.
#include "chart/report_texts.h"

// Holds the fixed wording of the chart and the report in two languages and hands it out by number.
// A text id, or a mode from 0 to 4, picks a pair from one of three constant tables, and the
// language then picks one side of the pair. An index out of range gets a fallback text instead of
// a read past the table. Nothing here is changed after start-up, and the pointers returned are to
// string literals, so callers may keep them but must not free them.
struct TextPair { const char* ru; const char* en; };

// Indexed directly by ReportTextId, so a new pair must stand at the same place as its id; the
// assertion below compares only the number of entries, and two swapped pairs would still compile.
// Entries with %llu or %s are printf formats: both languages need the same conversions in the same
// order, since the language is chosen at run time while the arguments stay the same. A literal
// percent sign is doubled in those entries, but stands single in plain ones such as the
// explanation of the median, which therefore must not be passed as a format.
static const TextPair TEXTS[] = {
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
    {"Превышений порога", "Rises over threshold"},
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
    {"Медиана", "Median"},
    {"95-й процентиль", "95th percentile"},
    {"Время максимума", "Time of maximum"},
    {"Доля периода выше порога", "Share of the span over threshold"},
    {"Медиана — среднее по порядку значение (при чётном числе записей — среднее двух средних); "
     "95-й процентиль — наименьшее значение, которого не превышают 95 % записей. "
     "Время выше порога: каждая запись выше порога действует до следующей записи своего режима, "
     "а перед паузой в записи и в конце — медианный интервал перед ней. Пауза — интервал больше "
     "пяти обычных вокруг него (обычный — большая из медиан восьми интервалов до него и восьми "
     "после), так что смена периода записи паузой не считается; доля — от периода записи. Превышений порога: записей выше порога, перед которыми "
     "запись того же режима была не выше порога (или её не было).",
     "Median: the middle value (the mean of the two middle ones for an even count); 95th "
     "percentile: the smallest value that 95 % of the records do not exceed. Time over "
     "threshold: each record over threshold stands until the next record of its mode, or for "
     "the median interval before it when a pause in recording follows and at the end. A pause "
     "is an interval over five usual ones around it (the larger of the medians of the eight "
     "intervals before it and the eight after), so a change of the recording period is none; "
     "the share is of the time span. Rises over threshold: records over threshold "
     "whose previous record of the mode was not over it (or that have none)."},
    {"Медиана и процентиль точные.", "The medians and percentiles are exact."},
    {"Медиана и процентиль — с точностью до %s %%.",
     "The medians and percentiles are accurate to within %s %%."},
    {"Выбраны записи", "Records asked for"},
    {"с", "from"},
    {"по", "to"},
    {"По дням: %s", "Per day: %s"},
    {"Дата", "Date"},
    {"Записей в днях, не показанных здесь: %llu", "Records on days not listed here: %llu"},
    {"Накопленная доза", "Dose accumulated"},
    {"Доза, накопленная за период: %s мкЗв", "Dose accumulated over the span: %s µSv"},
    {"Это сумма приростов накопленной прибором дозы от каждой записи режима «Доза» до следующей "
     "(в порядке журнала), по записанным значениям (с точностью до 0,01 мкЗв на запись).",
     "This is the sum of the rises of the instrument's accumulated dose from each Dose record "
     "to the next (in the diary's order), from the values as written (to 0.01 µSv a record)."},
    {"Сбросов дозы: %llu (доза или время её набора уменьшились). После сброса доза считается "
     "от нуля; набранное между последней записью перед сбросом и самим сбросом не записано, "
     "поэтому значение — нижняя оценка.",
     "Clearings of the dose: %llu (the dose or the time it was accumulated over went down). "
     "After a clearing the dose is counted from zero; what built up between the last record "
     "before it and the clearing was not recorded, so the figure is a lower bound."},
    {"Смен прибора: %llu. Доза другого прибора считается от его первой записи.",
     "Changes of instrument: %llu. Another instrument's dose is counted from its first record "
     "on."},
    {"Пар записей, между которыми время набора дозы выросло заметно меньше, чем прошло по "
     "часам: %llu (прибор был выключен или сброс не виден); там значение может быть занижено.",
     "Pairs of records between which the dose's own time rose clearly less than the clock: "
     "%llu (the instrument was off, or a clearing is not seen); there the figure may be low."},
    {"Не вычисляется: в периоде одна запись режима «Доза»; её %s мкЗв набраны за %s мин до "
     "неё, с последнего сброса дозы.",
     "Cannot be computed: one Dose record in the span; its %s µSv were accumulated over the "
     "%s min before it, since the dose was last cleared."},
    {"Не вычисляется: нет двух записей режима «Доза» одного прибора подряд.",
     "Cannot be computed: no two Dose records of one instrument in a row."},
};

// One pair per id, in the enum's order.
static_assert(sizeof TEXTS / sizeof TEXTS[0] == RT_COUNT_OF_TEXTS);

// Indexed by the mode number, in the same order as UNITS: mode 2 is "Dose" here and "µSv" there,
// so a change of order has to be made in both.
static const TextPair MODES[5] = {
    {"Поиск", "Scan"}, {"Гамма", "Gamma"}, {"Доза", "Dose"}, {"Альфа", "Alpha"}, {"Бета", "Beta"},
};

// The texts are UTF-8 with characters such as µ, · and ², so a unit's length in bytes is more than
// its number of characters.
static const TextPair UNITS[5] = {
    {"1/с", "1/s"}, {"мкЗв/ч", "µSv/h"}, {"мкЗв", "µSv"},
    {"1/(мин·см²)", "1/(min·cm²)"}, {"1/(мин·см²)", "1/(min·cm²)"},
};

// Only 0 selects Russian; every other value, not just 1, gives English, so no language number is
// an error.
static const char* pick(const TextPair& t, int language) { return language == 0 ? t.ru : t.en; }

// An id outside the enum's range gives an empty string and not null, so the result can be used as
// a string without a test.
const char* report_text(ReportTextId id, int language) {
    if (id < 0 || id >= RT_COUNT_OF_TEXTS) return "";
    return pick(TEXTS[id], language);
}

// A mode outside 0 to 4, such as the -1 of a row that names no known mode, gets the words for an
// unknown mode in the language asked for, so a label is there in any case.
const char* report_mode_name(int mode, int language) {
    if (mode < 0 || mode > 4) return report_text(RT_UNKNOWN_MODE, language);
    return pick(MODES[mode], language);
}

// Unlike the name, the unit of an unknown mode is empty: -1 gives "unknown mode" as the English
// name and "" as the unit.
const char* report_mode_unit(int mode, int language) {
    if (mode < 0 || mode > 4) return "";
    return pick(UNITS[mode], language);
}
