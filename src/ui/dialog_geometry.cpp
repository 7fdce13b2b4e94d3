// Window sizes for the dialog's real units. Pure.
#include "ui/dialog_geometry.h"

namespace {
// The sizes as made for 2 px per unit: a 700 x 604 client area.
constexpr int unit_width = 700, unit_height = 604;
constexpr int fixed_width = 705, fixed_collapsed = 370, fixed_expanded = 635;
constexpr int fixed_edit_x = 480, fixed_edit_y = 213, fixed_edit_width = 100, fixed_edit_height = 20;
// The collapsed client height those sizes imply: down to the rule under the
// language buttons (370 minus the 31 px of frame that 635 has over 604).
constexpr int collapsed_client = fixed_collapsed - (fixed_expanded - unit_height);

int scale(int value, int actual, int nominal) {
    return static_cast<int>((static_cast<long long>(value) * actual + nominal / 2) / nominal);
}
int at_least(int value, int floor) { return value < floor ? floor : value; }
}  // namespace

// Each axis on its own: where the units are 2 px (700 or 604 pixels for the
// template) the fixed pixels are used exactly; otherwise the sizes follow
// the units the dialog got, with the frame the window really has.
DialogGeometry dialog_geometry(int template_width, int template_height, int frame_width, int frame_height) {
    DialogGeometry g{fixed_width, fixed_collapsed, fixed_expanded,
                     fixed_edit_x, fixed_edit_y, fixed_edit_width, fixed_edit_height};
    if (template_width > 0 && template_width != unit_width) {
        g.width = template_width + frame_width;
        g.edit_x = scale(fixed_edit_x, template_width, unit_width);
        // The edit keeps the system font whatever the dialog's units: never
        // smaller than its own size, or its text would be cut.
        g.edit_width = at_least(scale(fixed_edit_width, template_width, unit_width), fixed_edit_width);
    }
    if (template_height > 0 && template_height != unit_height) {
        g.expanded_height = template_height + frame_height;
        g.collapsed_height = scale(collapsed_client, template_height, unit_height) + frame_height;
        g.edit_y = scale(fixed_edit_y, template_height, unit_height);
        g.edit_height = at_least(scale(fixed_edit_height, template_height, unit_height), fixed_edit_height);
    }
    return g;
}
