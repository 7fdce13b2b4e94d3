// The panel painter under Wine: a plain window with a static child 1010 of
// 660 x 170 pixels stands in for the dialog. Checks the drawn picture by its
// pixels, the measuring time in 1035, the paint copy, and that thousands of
// draws and set-ups leave no GDI object behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "link/device_status.h"
#include "present/panel_layout.h"
#include "present/panel_text.h"
#include "present/reading.h"
#include "ui/panel.h"

namespace {

constexpr int kPanelId = 1010;
constexpr int kTimeId = 1035;
constexpr int kWidth = 660, kHeight = 170;

HWND window, control;

LRESULT CALLBACK window_proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) return paint_panel(w, message, wparam, lparam);
    return DefWindowProcW(w, message, wparam, lparam);
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

PanelLayout layout() {
    PanelLayout l;
    panel_layout(&l, PanelRect{0, 0, kWidth, kHeight});
    return l;
}

COLORREF pixel(int x, int y) {
    HDC dc = GetDC(control);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(control, dc);
    return c;
}

int non_white_pixels(const PanelRect& r) {
    HDC dc = GetDC(control);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) ++n;
    ReleaseDC(control, dc);
    return n;
}

std::string time_text() {
    char t[64] = {};
    GetDlgItemTextA(window, kTimeId, t, sizeof t);
    return t;
}

// Gamma, 20 uSv/h against a threshold of 10: over, a full red bar.
void gamma_over() {
    device_status = DeviceStatus{};
    device_status.mode = MODE_GAMMA;
    device_status.language = 1;
    device_status.dose_rate = 20;
    device_status.gamma_threshold = 10;
    device_status.stat_error = 5;
    device_status.dose_time = 3723.9;
    device_status.background_rate = 10;
    device_status.background_breakpoint = 100;
    device_status.background_slope = 1;
    panel_prime_shown_values();
}

// One refresh's share of the panel: the change test and the evaluation (the
// session's), then the painter's draw when there is something to draw.
void refresh_panel(bool refresh_all, bool background_on) {
    PanelReading r;
    if (!panel_take_reading(refresh_all, &r)) return;
    evaluate_reading(r.value, r.threshold);
    draw_panel(r, background_on);
}

unsigned gdi_objects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

// Where the process's GDI object count is not reported (Wine), the handle
// table's high-water mark tells: freed slots are handed out again first, so
// the highest index among a batch of fresh objects moves only when objects
// were left alive.
unsigned probe_handle_index() {
    HBRUSH b[256];
    unsigned highest = 0;
    for (HBRUSH& h : b) {
        h = CreateSolidBrush(RGB(1, 2, 3));
        unsigned index = static_cast<unsigned>(reinterpret_cast<uintptr_t>(h) & 0xFFFF);
        if (index > highest) highest = index;
    }
    for (HBRUSH h : b) DeleteObject(h);
    return highest;
}

class PanelWin : public testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = window_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"PanelTestWindow";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassW(&wc);
        window = CreateWindowExW(0, wc.lpszClassName, L"panel", WS_POPUP | WS_VISIBLE, 0, 0, 700, 260,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        control = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, kWidth, kHeight,
                                  window, reinterpret_cast<HMENU>(kPanelId), wc.hInstance, nullptr);
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 200, 100, 20, window,
                        reinterpret_cast<HMENU>(kTimeId), wc.hInstance, nullptr);
        pump();
    }
    static void TearDownTestSuite() {
        release_panel();
        DestroyWindow(window);
    }
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        ASSERT_NE(control, nullptr);
        RECT rc;
        GetClientRect(control, &rc);
        ASSERT_EQ(rc.right, kWidth);
        ASSERT_EQ(rc.bottom, kHeight);
        prepare_panel(control, GetDlgItem(window, kTimeId));
    }
};

TEST_F(PanelWin, DrawsTheBarRedOverTheThresholdAndTheMeasuringTime) {
    gamma_over();
    refresh_panel(true, false);
    EXPECT_EQ(reading.over_threshold.load(), 1);
    EXPECT_EQ(time_text(), "01:02:03");
    PanelLayout l = layout();
    const int y = (l.scale_top + l.scale_bottom) / 2;
    for (int x : {l.scale_left + 1, (l.scale_left + l.scale_right) / 2, l.scale_right - 2})
        EXPECT_EQ(pixel(x, y), RGB(255, 0, 0)) << x;
    EXPECT_EQ(pixel(l.scale_left, y), RGB(127, 127, 127));   // the scale's rim
    EXPECT_EQ(pixel(l.ticks[50].x, l.ticks[50].top + 5), RGB(127, 127, 127));  // a tick
    EXPECT_EQ(pixel(kWidth - 1, 0), RGB(255, 255, 255));
    EXPECT_GT(non_white_pixels(l.value_rect), 100);    // "20.0"
    EXPECT_GT(non_white_pixels(l.unit_rect), 20);      // "uSv/h"
    EXPECT_EQ(non_white_pixels(l.background_rect), 0); // background not on
    refresh_panel(true, true);
    EXPECT_GT(non_white_pixels(l.background_rect), 20);
}

TEST_F(PanelWin, BarLengthAndColourFollowTheRatio) {
    gamma_over();
    device_status.dose_rate = 3;  // ratio 0.3: green up to its end, grey beyond
    refresh_panel(true, false);
    PanelLayout l = layout();
    PanelBar bar = panel_bar(l, 0.3);
    const int y = (l.scale_top + l.scale_bottom) / 2;
    EXPECT_EQ(pixel(bar.rect.right - 1, y), RGB(0, 255, 0));
    EXPECT_EQ(pixel(bar.rect.right, y), RGB(127, 127, 127));
    device_status.dose_rate = 6;
    refresh_panel(false, false);
    EXPECT_EQ(pixel(l.scale_left + 5, y), RGB(255, 255, 0));
}

TEST_F(PanelWin, UnknownModeDrawsNothingNew) {
    gamma_over();
    refresh_panel(true, false);
    const std::string value = reading.value_text;
    PanelLayout l = layout();
    const int y = (l.scale_top + l.scale_bottom) / 2;
    device_status.mode = -1;
    device_status.dose_rate = 0;
    device_status.dose_time = 5;
    refresh_panel(true, true);
    EXPECT_EQ(std::string(reading.value_text), value);
    EXPECT_EQ(time_text(), "01:02:03");
    EXPECT_EQ(pixel(l.scale_right - 2, y), RGB(255, 0, 0));
}

TEST_F(PanelWin, DoseSkipsUnchangedRefreshes) {
    gamma_over();
    device_status.mode = MODE_DOSE;
    device_status.dose = 1;
    device_status.dose_threshold = 10;
    refresh_panel(false, false);
    EXPECT_EQ(time_text(), "01:02:03");
    device_status.stat_error = 50;  // not compared in Dose
    SetDlgItemTextA(window, kTimeId, "x");
    refresh_panel(false, false);
    EXPECT_EQ(time_text(), "x");
    device_status.dose_time = 7200;
    refresh_panel(false, false);
    EXPECT_EQ(time_text(), "02:00:00");
}

TEST_F(PanelWin, PaintCopiesTheLastPicture) {
    gamma_over();
    refresh_panel(true, false);
    PanelLayout l = layout();
    const int y = (l.scale_top + l.scale_bottom) / 2;
    // Spoil the control's pixels, then have the window repainted.
    HDC dc = GetDC(control);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(control, dc);
    ASSERT_EQ(pixel(l.scale_right - 2, y), RGB(0, 0, 0));
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    EXPECT_EQ(pixel(l.scale_right - 2, y), RGB(255, 0, 0));
    EXPECT_EQ(pixel(kWidth - 1, 0), RGB(255, 255, 255));
}

TEST_F(PanelWin, ThousandsOfDrawsAndSetUpsLeaveNoObjectBehind) {
    gamma_over();
    refresh_panel(true, true);
    const unsigned objects_before = gdi_objects();
    const unsigned index_before = probe_handle_index();
    for (int i = 0; i < 5000; ++i) {
        device_status.mode = i % 5;
        device_status.language = (i / 5) % 2;
        device_status.dose_rate = (i % 37) * 0.7;
        device_status.count_rate = i % 100;
        device_status.alpha_flux = i;
        device_status.beta_flux = i * 1.5;
        device_status.dose = i * 0.01;
        device_status.dose_time = i;
        device_status.stat_error = i % 13;
        refresh_panel(i % 7 == 0, i % 2 == 0);
    }
    for (int i = 0; i < 200; ++i) {
        prepare_panel(control, GetDlgItem(window, kTimeId));
        refresh_panel(true, true);
        release_panel();
        release_panel();  // harmless twice
    }
    prepare_panel(control, GetDlgItem(window, kTimeId));
    refresh_panel(true, true);
    const unsigned objects_after = gdi_objects();
    const unsigned index_after = probe_handle_index();
    std::printf("GDI objects %u -> %u, probe handle index %u -> %u\n", objects_before, objects_after,
                index_before, index_after);
    if (objects_before != 0) {
        EXPECT_EQ(objects_after, objects_before);
    } else {
        // GetGuiResources not reported here: a leak of one object per draw
        // would have pushed new handles thousands of slots further.
        EXPECT_LT(index_after, index_before + 64) << "before " << index_before;
    }
}

// The mode name "Поиск" is held in Windows-1251; drawn on a window under
// whatever code page the machine has, it must look exactly like the same
// word drawn from UTF-16 with the panel's font.
TEST_F(PanelWin, RussianTextsDrawAsCyrillicWhateverTheCodePage) {
    gamma_over();
    device_status.mode = MODE_SCAN;
    device_status.language = 0;
    device_status.count_rate = 1;  // a narrow value, clear of the mode name
    device_status.scan_threshold = 10;
    refresh_panel(true, false);
    PanelLayout l = layout();

    LOGFONTW f{};
    f.lfHeight = l.font_mode;
    f.lfWeight = FW_BOLD;
    f.lfCharSet = RUSSIAN_CHARSET;
    f.lfOutPrecision = OUT_CHARACTER_PRECIS;
    f.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    lstrcpyW(f.lfFaceName, L"Times New Roman");
    HFONT font = CreateFontIndirectW(&f);
    HDC window_dc = GetDC(control);
    HDC dc = CreateCompatibleDC(window_dc);
    HBITMAP bitmap = CreateCompatibleBitmap(window_dc, kWidth, kHeight);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, font);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT r{l.mode_rect.left, l.mode_rect.top, l.mode_rect.right, l.mode_rect.bottom};
    DrawTextW(dc, L"\x041F\x043E\x0438\x0441\x043A", -1, &r, 0);

    int differing = 0, inked = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            COLORREF want = GetPixel(dc, x, y);
            if (want != RGB(255, 255, 255)) ++inked;
            if (GetPixel(window_dc, x, y) != want) ++differing;
        }
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteObject(font);
    ReleaseDC(control, window_dc);
    EXPECT_GT(inked, 100);
    EXPECT_EQ(differing, 0);
}

TEST_F(PanelWin, DrawAfterReleaseStillEvaluates) {
    release_panel();
    gamma_over();
    refresh_panel(true, false);
    EXPECT_EQ(reading.over_threshold.load(), 1);
    EXPECT_EQ(time_text(), "01:02:03");
    // Paint with no panel copies nothing and still answers the message.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
}

}  // namespace
