// The local diary's texts, byte for byte (Windows-1251, line feeds only):
// header block, column row, description rows, record rows, footer.
// Pure functions; any thread.
#pragma once
#include <string>
#include <string_view>

#include "diary/diary_vocabulary.h"
#include "platform/local_time.h"

std::string format_header_block(int language);
std::string format_column_row(int language);
// The description is escaped for HTML (& < > "), so an instrument's text can
// never add markup or a row opener to the file.
std::string format_description_row(std::string_view description);
std::string_view diary_footer();
std::string diary_escape_text(std::string_view text);

// Everything one record row shows, taken once for the whole row.
struct RecordValues {
    int mode;
    int language;
    int device_type;
    double dose_rate;
    double dose;
    double dose_time;
    double count_rate;
    double alpha_flux;
    double beta_flux;
    double stat_error;
    bool over_threshold;
    plat::LocalTime time;
};
// One record row numbered number, without a line feed; no length limit.
std::string format_record_row(int number, const RecordValues& v);

// A text the diary can append to: empty is not, and neither is one whose
// first "</table>" is anything but the footer closing the text.
bool diary_text_is_diary(std::string_view text);
