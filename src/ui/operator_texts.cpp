// Message-box texts of the operator's actions. Pure.
#include "ui/operator_texts.h"

#include "present/cp1251.h"

namespace {
constexpr auto clear_dose_ru = cp1251("Сбросить дозу ?");
constexpr auto clear_diary_ru = cp1251("Очистить журнал ?");
constexpr auto confirm_ru = cp1251("Подтверждение");
constexpr auto select_first_ru = cp1251("Не выбран файл журнала");
}  // namespace

// The returned text has static storage, so the caller may keep the pointer and must not free it.
const char* prompt_text(Prompt prompt, int language) {
    bool russian = language == 0;
    switch (prompt) {
    case PROMPT_CLEAR_DOSE: return russian ? clear_dose_ru.c_str() : "Clear dose ?";
    case PROMPT_CLEAR_DEVICE_DIARY:
    case PROMPT_CLEAR_LOCAL_DIARY: return russian ? clear_diary_ru.c_str() : "Clear diary ?";
    case PROMPT_SELECT_DIARY_FIRST: return russian ? select_first_ru.c_str() : "Select diary file first";
    }
    // Reached only by a value outside the enum.
    return "";
}

const char* prompt_caption(Prompt prompt, int language) {
    if (prompt == PROMPT_SELECT_DIARY_FIRST) return nullptr;
    return language == 0 ? confirm_ru.c_str() : "Confirm";
}

// "07" gives 0, then 0 * 10 + 7 = 7; "5a" stops at the letter and gives 5; "-5" gives 0. The limit
// of nine digits keeps the value at or below 999999999, which fits a 32-bit int.
int parse_clock_field(const char* text) {
    int value = 0;
    for (int i = 0; text[i] >= '0' && text[i] <= '9' && i < 9; ++i) value = value * 10 + (text[i] - '0');
    return value;
}
