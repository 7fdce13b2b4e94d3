// The bilingual text table: Russian and English side by side, converted to
// Windows-1251 at compile time into one read-only block. Any thread.
#include "present/text_table.h"

#include "link/device_status.h"
#include "present/cp1251.h"

namespace {

// Holds the source literals of one row. They are read only while build_table is evaluated; lookups
// return the converted bytes in TextTable, never these pointers.
struct TextPair {
    // Goes to the even slot of the row, 2 * row.
    const char* russian;
    // Goes to the odd slot, 2 * row + 1.
    const char* english;
};

// One line per row, in TextId order; the row number is in the comment.
constexpr TextPair kTexts[] = {
    {"Гамма", "Gamma"},                                            // 0
    {"Доза", "Dose"},                                              // 1
    {"Бета", "Beta"},                                              // 2
    {"Альфа", "Alpha"},                                            // 3
    {"Поиск", "Scan"},                                             // 4
    {"Измерение", "Measure"},                                      // 5
    {"Выкл", "Off"},                                               // 6
    {"30 сек", "30 sec"},                                          // 7
    {"60 сек", "60 sec"},                                          // 8
    {"120 сек", "120 sec"},                                        // 9
    {"1 мин", "1 min"},                                            // 10
    {"5 мин", "5 min"},                                            // 11
    {"30 мин", "30 min"},                                          // 12
    {"60 мин", "60 min"},                                          // 13
    {"Порог", "Threshold"},                                        // 14
    {"Локальный журнал", "Local diary"},                           // 15
    {"Язык", "Language"},                                          // 16
    {"Часы", "Clock"},                                             // 17
    {"Период записей", "Record period"},                           // 18
    {"Голос", "Voice"},                                            // 19
    {"Количество записей", "Number of records"},                   // 20
    {"Дата", "Date"},                                              // 21
    {"Время", "Time"},                                             // 22
    {"ЦАП", "DAC"},                                                // 23
    {"Выход", "Exit"},                                             // 24
    {"Сбросить дозу", "Clear dose"},                               // 25
    {"Очистить", "Clear"},                                         // 26
    {"Записать", "Write"},                                         // 27
    {"Синхр. с ПК", "Sync with PC"},                               // 28
    {"Вычитать фон", "Sub background"},                            // 29
    {"Щелчки", "Click"},                                           // 30
    {"Подсветка", "Light"},                                        // 31
    {"мкЗв/ч", "uSv/h"},                                           // 32
    {"мЗв/ч", "mSv/h"},                                            // 33
    {"Зв/ч", "Sv/h"},                                              // 34
    {"мкЗв", "uSv"},                                               // 35
    {"мЗв", "mSv"},                                                // 36
    {"Зв", "Sv"},                                                  // 37
    {"1/мин•см", "1/min•cm"},                                      // 38
    {"1/сек", "1/sec"},                                            // 39
    {"СИМУЛЯТОР", "SIMULATOR"},                                    // 40
    {"ВРХ-110ГС", "VRX-110GS"},                                    // 41
    {"VRX-220N1", "VRX-220N1"},                                    // 42
    {"VRX-220N", "VRX-220N"},                                      // 43
    {"VRX-330N", "VRX-330N"},                                      // 44
    {"Блок детектирования ВРХ-550ГЕ", "Detection block VRX-550GE"},  // 45
    {"КОНТРОЛЛЕР БАНКНОТ", "BANKNOTE CHECKER"},                    // 46
    {"VRX-440N1T", "VRX-440N1T"},                                  // 47
    {" , номер ", " , number "},                                   // 48
    {" , изготовлен ", " , produced "},                            // 49
    {" , версия ПО ", " , firmware "},                             // 50
    {"Дисп. = ", "Disp.= "},                                       // 51
    {"Время = ", "Time = "},                                       // 52
    {"Вкл", "On"},                                                 // 53
    {"Сброс", "Reset"},                                            // 54
    {"Время измерения", "Measure time"},                           // 55
    {"Журнал", "Diary"},                                           // 56
    {"сек", "sec"},                                                // 57
    {"Выбрать", "Choose"},                                         // 58
    {"Открыть", "Open"},                                           // 59
    {"Записей:", "Records:"},                                      // 60
    {"Путь к журналу", "Path"},                                    // 61
    {"Приборный журнал", "Device diary"},                          // 62
    {"Запись при пересечении порога", "Write when threshold crossing"},  // 63
    {"Блок детектирования ВРХ-660СЕ", "Detection block VRX-660SE"},  // 64
    {"КР", "KR"},                                                  // 65
    {"КТ", "KT"},                                                  // 66
};
// Checks the count only. Two rows swapped, or one inserted at a different place than in TextId,
// still compile and show the wrong text, so the order has to be kept by hand.
static_assert(sizeof kTexts / sizeof kTexts[0] == TEXT_ROWS, "one pair per TextId");

// Two slots per row: 67 rows * 2 languages * 32 bytes = 4288 bytes.
constexpr int kTableSize = TEXT_ROWS * 2 * TEXT_SLOT;

// The array is wrapped in a struct because a function cannot return a bare array, and build_table
// has to return the whole block by value.
struct TableBytes {
    unsigned char b[kTableSize];
};

// Each slot: the text, its terminator, zeros to the slot's end. A text longer
// than 31 bytes fails the constant evaluation inside cp1251_convert.
constexpr TableBytes build_table() {
    // Zeroed although the loops below write every byte: before C++20 a constexpr function may not
    // declare an uninitialised local.
    TableBytes t{};
    for (int row = 0; row < TEXT_ROWS; ++row) {
        for (int lang = 0; lang < 2; ++lang) {
            // Declared inside the loop so that each text starts from a zeroed slot; otherwise the
            // end of a longer previous text could remain behind a shorter one.
            char slot[TEXT_SLOT] = {};
            // Language 0 is Russian and 1 is English here; lookup_text_in relies on the same order
            // when it picks a slot.
            cp1251_convert(lang == 0 ? kTexts[row].russian : kTexts[row].english, slot, TEXT_SLOT);
            // Copies the full slot, not just the text, so the zeros after it come along. The
            // English text of row 5 has slot 2 * 5 + 1 = 11 and fills bytes 352 to 383. The cast
            // keeps the bit pattern of Cyrillic letters, which lie above 127 and are negative
            // where char is signed.
            for (int k = 0; k < TEXT_SLOT; ++k)
                t.b[(2 * row + lang) * TEXT_SLOT + k] = static_cast<unsigned char>(slot[k]);
        }
    }
    return t;
}

// Being constexpr, this forces the conversion into the build: a text that cannot be converted
// stops compilation instead of failing at run time.
constexpr TableBytes kBytes = build_table();

}  // namespace

// The flat block is spelled out element by element from the constant above,
// so it is constant-initialised (no start-up code, readable by any static
// initialiser of another file).
#define TT_B1(i) kBytes.b[(i)]
// Each macro from here on lists four runs of the one before, so TT_B4(8) gives bytes 8 to 11 and
// TT_B1024(i) gives 1024 elements separated by commas.
#define TT_B4(i) TT_B1(i), TT_B1((i) + 1), TT_B1((i) + 2), TT_B1((i) + 3)
#define TT_B16(i) TT_B4(i), TT_B4((i) + 4), TT_B4((i) + 8), TT_B4((i) + 12)
#define TT_B64(i) TT_B16(i), TT_B16((i) + 16), TT_B16((i) + 32), TT_B16((i) + 48)
#define TT_B256(i) TT_B64(i), TT_B64((i) + 64), TT_B64((i) + 128), TT_B64((i) + 192)
#define TT_B1024(i) TT_B256(i), TT_B256((i) + 256), TT_B256((i) + 512), TT_B256((i) + 768)

// A new row adds 64 bytes, so a 68th would need TT_B64(4288) in the list and 4 * 64 here. Without
// this check a list that is too short would still compile, and the missing texts would be zeros,
// that is, empty strings.
static_assert(kTableSize == 4 * 1024 + 3 * 64, "the initialiser below spells out every byte");
// A const object at namespace scope is private to its file by default; extern makes it visible to
// others.
extern const unsigned char TextTable[kTableSize] = {
    TT_B1024(0), TT_B1024(1024), TT_B1024(2048), TT_B1024(3072),
    TT_B64(4096), TT_B64(4160), TT_B64(4224),
};

#undef TT_B1
#undef TT_B4
#undef TT_B16
#undef TT_B64
#undef TT_B256
#undef TT_B1024

// The id is not checked and must be a real row, 0 to 66. For row 1, language 0 gives slot 2 at
// byte 64 ("Доза") and language 1 gives slot 3 at byte 96 ("Dose").
const char* lookup_text_in(TextId id, int language) {
    // Russian only for 0; every other value, negative ones included, is
    // English, so the slot index stays inside row id.
    int slot = 2 * static_cast<int>(id) + (language == 0 ? 0 : 1);
    // Points into the static table: valid for the whole run, zero-terminated, and not to be freed
    // or written to.
    return reinterpret_cast<const char*>(TextTable + slot * TEXT_SLOT);
}

// The language is read afresh at each call, so a change shows from the next lookup on. Text that
// must stay in one language throughout is built with lookup_text_in, as format_device_title does.
const char* lookup_text(TextId id) {
    return lookup_text_in(id, device_status.language);
}
