// Geometry of the indicator panel: every rectangle, font height, tick, label
// and the bar, computed from the control's client rectangle. Pure; the
// painter (panel_win.cpp) draws exactly what this says. Any thread.
#pragma once

struct PanelRect {
    int left, top, right, bottom;
};

// A tick runs from (x, top) down to (x, bottom), the end point not drawn.
struct PanelTick {
    int x, top, bottom;
};

struct PanelColour {
    unsigned char red, green, blue;
};
constexpr PanelColour PANEL_WHITE{255, 255, 255};
constexpr PanelColour PANEL_BLACK{0, 0, 0};
constexpr PanelColour PANEL_GREY{127, 127, 127};
constexpr PanelColour PANEL_GREEN{0, 255, 0};
constexpr PanelColour PANEL_YELLOW{255, 255, 0};
constexpr PanelColour PANEL_RED{255, 0, 0};

constexpr int PANEL_TICKS = 101;   // 0 to 100 %
constexpr int PANEL_LABELS = 11;   // every tenth tick

struct PanelLayout {
    PanelRect panel;  // the client rectangle
    int width, height, split_x, split_y, row_height;
    int font_value, font_mode, font_text, font_small;  // cell heights in pixels

    // The texts, in drawing order.
    PanelRect value_rect;        // right-aligned
    PanelRect upper_right_rect;  // statistical error, or the dose time
    PanelRect mode_rect;
    PanelRect unit_rect;
    PanelRect squared_rect;      // the superscript "2"
    PanelRect background_rect;

    int scale_length, scale_left, scale_right, scale_top, scale_bottom, tick_step;
    PanelRect scale_rect;
    PanelTick ticks[PANEL_TICKS];
    PanelRect label_rects[PANEL_LABELS];  // label k reads 10*k, centred
    PanelRect percent_rect;               // the "%" after the last tick, centred
};

struct PanelBar {
    PanelRect rect;  // empty (right == left) for a ratio of 0
    PanelColour colour;
};

// Fills layout for a panel whose client rectangle is client.
void panel_layout(PanelLayout* layout, PanelRect client);

// The threshold bar for a fill ratio of 0 to 1 (a value that is not a
// number, or below 0, gives the empty bar).
PanelBar panel_bar(const PanelLayout& layout, double ratio);
