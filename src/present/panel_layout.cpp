// Geometry of the indicator panel. Pure; any thread. Integer divisions
// truncate and are done in the order written: the picture depends on it.
#include "present/panel_layout.h"

void panel_layout(PanelLayout* l, PanelRect client) {
    const int left = client.left, top = client.top, right = client.right, bottom = client.bottom;
    l->panel = client;
    l->width = right - left;
    l->height = bottom - top;
    const int width = l->width, height = l->height;
    l->split_x = left + (2 * width) / 3;
    l->split_y = top + (2 * height) / 3;
    const int split_x = l->split_x, split_y = l->split_y;
    // For a 640 by 200 client at 0,0 the splits are 426 and 133, and a row is 133 / 3 = 44.
    l->row_height = (split_y - top) / 3;
    const int row = l->row_height;

    l->font_value = (2 * height) / 3;
    l->font_mode = height / 4;
    l->font_text = height / 6;
    l->font_small = height / 8;

    l->value_rect = {left, top, split_x - width / 20, split_y};
    l->upper_right_rect = {split_x, top, right, top + row};
    // The mode name sits over the value's top-left corner.
    l->mode_rect = {left, top, left + right - split_x, top + row};
    l->unit_rect = {split_x, top + row, right, top + 2 * row};
    // Starts slightly above the unit row, 4 pixels at height 200, to raise the superscript; its x
    // offset follows the height, as the fonts do.
    l->squared_rect = {split_x + (12 * height) / 19, top + row - (split_y - top) / 33, right,
                       top + 2 * row};
    l->background_rect = {split_x, top + 2 * row, right, top + 3 * row};

    // Rounded down to whole hundreds so that 100 equal steps fit: width 640 gives 598, then 500.
    // Below width 107 it is 0, and with it the tick step.
    l->scale_length = ((width - width / 15) / 100) * 100;
    l->scale_left = left + (width - l->scale_length) / 2;
    // The extra pixel makes room for tick 100: with left 70 and step 5 it stands at 570, one
    // inside the right edge of 571.
    l->scale_right = l->scale_left + l->scale_length + 1;
    l->scale_top = split_y;
    l->scale_bottom = split_y + height / 20;
    l->scale_rect = {l->scale_left, l->scale_top, l->scale_right, l->scale_bottom};
    l->tick_step = (l->scale_right - l->scale_left) / 100;

    const int sb = l->scale_bottom;
    for (int i = 0; i < PANEL_TICKS; ++i) {
        int x = l->scale_left + i * l->tick_step;
        int length = i % 10 == 0 ? 20 : i % 5 == 0 ? 15 : 10;
        l->ticks[i] = {x, sb, sb + length};
        if (i % 10 == 0) {
            // The last label is centred 15 pixels left of its tick, which leaves room for the
            // percent sign.
            l->label_rects[i / 10] = i == 100 ? PanelRect{x - 40, sb + 20, x + 10, bottom}
                                              : PanelRect{x - 28, sb + 20, x + 32, bottom};
        }
    }
    const int x = l->scale_left + 101 * l->tick_step;
    l->percent_rect = {x - 10, sb + 20, x + 20, bottom};
}

// The bar keeps one pixel inside the scale frame. Above 0.99 it is drawn full.
PanelBar panel_bar(const PanelLayout& l, double ratio) {
    PanelBar bar;
    bar.rect.left = l.scale_left + 1;
    bar.rect.top = l.scale_top + 1;
    bar.rect.bottom = l.scale_bottom - 1;
    if (ratio > 0.99) {
        bar.rect.right = l.scale_right - 1;
        bar.colour = PANEL_RED;
        return bar;
    }
    // Written negated so that a NaN also becomes 0 before the cast to int, which is undefined for
    // it.
    if (!(ratio > 0.0)) ratio = 0.0;
    const int bar_room = l.scale_length - 1;
    // With length 500 and left 70, ratio 0.5 gives 71 + 249 = 320, still green because the limits
    // are exclusive.
    bar.rect.right = l.scale_left + 1 + static_cast<int>(bar_room * ratio);
    bar.colour = ratio > 0.75 ? PANEL_RED : ratio > 0.5 ? PANEL_YELLOW : PANEL_GREEN;
    return bar;
}
