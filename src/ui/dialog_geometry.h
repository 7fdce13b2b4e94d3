// The main window's pixel sizes. They are fixed numbers made for two pixels
// per dialog unit; under other font metrics or DPI they follow the units the
// dialog really got, so nothing is cut off. Pure.
#pragma once

struct DialogGeometry {
    int width, collapsed_height, expanded_height;            // window, with frame and caption
    int edit_x, edit_y, edit_width, edit_height;             // threshold edit 1999, client pixels
};

// template_width/height: the template's 350 x 302 units in pixels
// (MapDialogRect); frame_width/height: what frame and caption add to the
// client area. Per axis: at 2 px per unit (700 x 604 for the template) the
// fixed sizes 705, 370/635 and the edit at 480,213 100x20; otherwise the
// template's pixels plus the frame (collapsed: down to the rule, 339/604 of
// the template's height), the edit scaled but never below 100 x 20.
DialogGeometry dialog_geometry(int template_width, int template_height, int frame_width, int frame_height);
