// The indicator panel's painter: draws what panel_layout says with GDI into
// an off-screen bitmap and copies it onto the panel's control in one piece,
// so the control never shows a half-drawn picture. UI thread only.
//
// Fonts, bitmap and memory DC live from prepare_panel to release_panel;
// every brush and pen is made, used and deleted inside one draw, one at a
// time. Texts are Windows-1251 and are drawn as UTF-16 (converted here), so
// they read right whatever the PC's own code page is.
#include "ui/panel.h"

#include <windows.h>

#include <cstdio>

#include "present/panel_layout.h"
#include "present/panel_text.h"
#include "present/reading.h"
#include "present/text_table.h"

namespace {

struct IndicatorPanel {
    HWND measuring_time;  // the static showing the measuring time
    HWND panel_window;    // the control drawn into
    RECT panel_rect;    // its client rectangle; left and top are 0
    int width, height, split_x, split_y;
    HDC window_dc;      // the control's DC, kept for the panel's life
    HDC memory_dc;      // every drawing call goes here
    HBITMAP bitmap;     // selected into memory_dc for the panel's life
    HFONT font_value, font_mode, font_text, font_small;
    PanelLayout layout;
};
IndicatorPanel panel;

COLORREF colour_ref(PanelColour c) { return RGB(c.red, c.green, c.blue); }

RECT win_rect(const PanelRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

HFONT make_font(int height) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = FW_BOLD;
    f.lfCharSet = RUSSIAN_CHARSET;
    f.lfOutPrecision = OUT_CHARACTER_PRECIS;
    f.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    f.lfQuality = DEFAULT_QUALITY;
    f.lfPitchAndFamily = 0;
    lstrcpynA(f.lfFaceName, "Times New Roman", LF_FACESIZE);
    return CreateFontIndirectA(&f);
}

void fill(HDC dc, const PanelRect& r, PanelColour c) {
    HBRUSH brush = CreateSolidBrush(colour_ref(c));
    if (!brush) return;
    RECT rc = win_rect(r);
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
}

// A table text (at most 31 bytes) or a number, clipped to its rectangle.
void draw_text(HDC dc, HFONT font, const char* text, const PanelRect& r, UINT format) {
    // Selecting a font costs more than asking which one is in (under Wine
    // each selection looks up the X font defaults); the scale's labels share one.
    if (GetCurrentObject(dc, OBJ_FONT) != font) SelectObject(dc, font);
    RECT rc = win_rect(r);
    wchar_t wide[64];
    if (MultiByteToWideChar(1251, 0, text, -1, wide, 64) > 0)
        DrawTextW(dc, wide, -1, &rc, format);
    else
        DrawTextA(dc, text, -1, &rc, format);
}

void draw_scale(HDC dc, const PanelLayout& l) {
    fill(dc, l.scale_rect, PANEL_GREY);
    HPEN pen = CreatePen(PS_SOLID, 1, colour_ref(PANEL_GREY));
    HGDIOBJ previous_pen = pen ? SelectObject(dc, pen) : nullptr;
    // Every tick in one call: the same lines as a MoveToEx and LineTo each.
    POINT ends[2 * PANEL_TICKS];
    DWORD points_per_tick[PANEL_TICKS];
    for (int i = 0; i < PANEL_TICKS; ++i) {
        ends[2 * i] = POINT{l.ticks[i].x, l.ticks[i].top};
        ends[2 * i + 1] = POINT{l.ticks[i].x, l.ticks[i].bottom};
        points_per_tick[i] = 2;
    }
    PolyPolyline(dc, ends, points_per_tick, PANEL_TICKS);
    for (int i = 0; i < PANEL_TICKS; ++i) {
        if (i % 10 == 0) {
            char label[8];
            std::snprintf(label, sizeof label, "%d", i);
            draw_text(dc, panel.font_small, label, l.label_rects[i / 10], DT_CENTER);
        }
    }
    draw_text(dc, panel.font_small, "%", l.percent_rect, DT_CENTER);
    if (pen) {
        SelectObject(dc, previous_pen);
        DeleteObject(pen);
    }
}

}  // namespace

void prepare_panel(void* panel_control, void* measuring_time_control) {
    // Once per run; a second call starts over instead of leaking the first.
    release_panel();
    if (panel.window_dc) ReleaseDC(panel.panel_window, panel.window_dc);
    panel = IndicatorPanel{};

    panel.measuring_time = static_cast<HWND>(measuring_time_control);
    panel.panel_window = static_cast<HWND>(panel_control);
    if (!panel.panel_window) return;  // GetDC(nullptr) would paint on the screen
    GetClientRect(panel.panel_window, &panel.panel_rect);
    const RECT& r = panel.panel_rect;
    panel_layout(&panel.layout, PanelRect{r.left, r.top, r.right, r.bottom});
    panel.width = panel.layout.width;
    panel.height = panel.layout.height;
    panel.split_x = panel.layout.split_x;
    panel.split_y = panel.layout.split_y;

    panel.window_dc = GetDC(panel.panel_window);
    if (!panel.window_dc) return;
    panel.memory_dc = CreateCompatibleDC(panel.window_dc);
    panel.bitmap = CreateCompatibleBitmap(panel.window_dc, panel.width, panel.height);
    if (panel.memory_dc && panel.bitmap) SelectObject(panel.memory_dc, panel.bitmap);

    panel.font_value = make_font(panel.layout.font_value);
    panel.font_mode = make_font(panel.layout.font_mode);
    panel.font_text = make_font(panel.layout.font_text);
    panel.font_small = make_font(panel.layout.font_small);
}

void draw_panel(const PanelReading& r, bool background_on) {
    if (panel.measuring_time) SetWindowTextA(panel.measuring_time, r.measuring_time);

    HDC dc = panel.memory_dc;
    if (!dc || !panel.bitmap) return;
    const PanelLayout& l = panel.layout;

    fill(dc, l.panel, PANEL_WHITE);
    SetTextColor(dc, colour_ref(PANEL_BLACK));  // the text background stays opaque white
    draw_text(dc, panel.font_value, reading.value_text, l.value_rect, DT_RIGHT);
    draw_text(dc, panel.font_text, r.upper_right, l.upper_right_rect, 0);
    draw_text(dc, panel.font_mode, lookup_text(r.mode_name), l.mode_rect, 0);
    draw_text(dc, panel.font_text, reading.unit_text, l.unit_rect, 0);
    if (reading.unit_squared) draw_text(dc, panel.font_small, "2", l.squared_rect, 0);
    if (background_on && !r.dose_mode)
        draw_text(dc, panel.font_text, reading.background_text, l.background_rect, 0);

    draw_scale(dc, l);
    PanelBar bar = panel_bar(l, reading.ratio);
    fill(dc, bar.rect, bar.colour);

    BitBlt(panel.window_dc, 0, 0, panel.width, panel.height, dc, 0, 0, SRCCOPY);
}

long long paint_panel(void* dialog, unsigned message, unsigned long long wparam, long long lparam) {
    HWND dlg = static_cast<HWND>(dialog);
    HWND control = panel.panel_window;
    // After teardown there is nothing to copy; the control paints itself.
    if (control && panel.memory_dc && panel.bitmap) {
        RECT rc;
        GetClientRect(control, &rc);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(control, &ps);
        if (dc) {
            BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, panel.memory_dc, 0, 0,
                   SRCCOPY);
        }
        EndPaint(control, &ps);
    }
    // The dialog is a Unicode window.
    return DefWindowProcW(dlg, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
}

void release_panel() {
    // The DC first, so that neither the bitmap nor a font is still selected
    // into it when they are deleted.
    if (panel.memory_dc) DeleteDC(panel.memory_dc);
    panel.memory_dc = nullptr;
    if (panel.bitmap) DeleteObject(panel.bitmap);
    panel.bitmap = nullptr;
    HFONT* fonts[] = {&panel.font_value, &panel.font_mode, &panel.font_text, &panel.font_small};
    for (HFONT* f : fonts) {
        if (*f) DeleteObject(*f);
        *f = nullptr;
    }
    // window_dc stays with the control for the rest of the run.
}
