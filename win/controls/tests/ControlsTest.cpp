// The Windows controls in real windows: the image button's drawing, hover tracking and help
// balloon, and the balloon's classes, shape, placement, hooks, timers, fades and closing
// rules. Under Wine the tests run on a desktop of their own, so that they need no desktop of
// the session (see main).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/BalloonGeometry.h"
#include "controls/ButtonGeometry.h"
#include "win/controls/BalloonHelp.h"
#include "win/controls/Bitmaps.h"
#include "win/controls/RolloverButton.h"

using namespace marvane;
using namespace marvane::win;

namespace {

// The key colour handed to SetImageStrip. The artwork tests expect the same colour at the corners
// of the real bitmaps, so a change here must go together with those files.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRestColour = RGB(200, 30, 30);
constexpr COLORREF kHoverColour = RGB(30, 30, 200);
// The size of one image, not of a strip: the two images of a strip lie side by side and make it
// 178 pixels wide and 39 high.
constexpr int kImageWidth = 89;
constexpr int kImageHeight = 39;

// Runs the thread's messages for a while, or until done says so.
bool Pump(unsigned milliseconds, const std::function<bool()>& done = {}) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    // The body runs at least once, so even a wait of 0 ms empties the queue before the answer is
    // given.
    do {
        MSG message;
        // With no window given, the messages of all the thread's windows are taken. Timers need
        // this loop too, since WM_TIMER is only produced when the queue is asked for messages.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The condition is asked only once the queue is empty, so it sees the state after all
        // waiting messages have been handled, and a wait that is met ends early.
        if (done && done()) return true;
        Sleep(5);
    } while (GetTickCount64() < end);
    // One last look after the time has run out, for a change made by the last round. Without a
    // condition the wait counts as met, so callers that only want time to pass may ignore the
    // result.
    return done ? done() : true;
}

// Balloon windows of this thread.
std::vector<HWND> Balloons() {
    std::vector<HWND> found;
    // Only top-level windows are listed, hidden ones included, so a balloon counts here as long as
    // its window exists, visible or not. The callback captures nothing, as a system callback must,
    // and gets the list through its LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) {
            if (BalloonHelp::FromWindow(window) != nullptr) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            }
            // TRUE keeps the enumeration going; FALSE would end it at the first window.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Real input through the system: what the thread's hooks see.
void SendMouse(DWORD flags) {
    INPUT input{};
    // No position is filled in and no move flag is set, so a click lands wherever the pointer
    // already is. Tests that care which window gets it call SetCursorPos first.
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// Press and release go into one SendInput call, so no other input can come between them and the
// key is not left held down for the next test.
void SendKey(WORD key) {
    INPUT input[2] = {};
    input[0].type = INPUT_KEYBOARD;
    input[0].ki.wVk = key;
    input[1] = input[0];
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

// A strip of a red image at rest and a blue one under the pointer, each with a magenta
// (transparent) frame of 5 pixels.
HBITMAP MakeStrip(int images = 2, int width = kImageWidth, int height = kImageHeight) {
    // The caller owns the bitmap that is returned and must delete it; the fixture does so in
    // TearDown.
    const DibPixels dib = NewDib(images * width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < images * width; ++x) {
            // The column within its own image, so that each image gets a full frame: x = 94 gives
            // 5, the first coloured column of the second image.
            const int inImage = x % width;
            // For an image of 89 by 39 the frame takes columns 0 to 4 and 84 to 88 and rows 0 to 4
            // and 34 to 38. The tests pick their pixels by these limits.
            const bool frame = inImage < 5 || inImage >= width - 5 || y < 5 || y >= height - 5;
            // Only the first image is red; a third or later one would be blue like the second.
            const COLORREF c = frame ? kMagenta : (x < width ? kRestColour : kHoverColour);
            dib.pixels[static_cast<size_t>(y) * images * width + x] = PixelFromColour(c);
        }
    }
    return dib.bitmap;
}

// The top-level window of our own that holds the buttons and owns the balloons: one for all
// tests, shown, active and in its place at the start of each (destroying an active window
// makes Wine wait for the display).
HWND TestWindow() {
    // Made at the first call and then kept, so the class is registered once and the window
    // outlives each fixture. Nothing in a test may destroy it.
    static const HWND window = [] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A system colour used as a class brush is written as its index plus one, so that index 0
        // can be told from no brush.
        description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        description.lpszClassName = L"MarvaneControlsTestWindow";
        const ATOM windowClass = RegisterClassExW(&description);
        // Made hidden and 1 by 1; the place and size that count are set below at each call.
        return CreateWindowExW(0, MAKEINTATOM(windowClass), L"Controls test", WS_POPUP, 0, 0, 1, 1,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }();
    // Tests move this window and even hide it, so place, size and visibility are set again here.
    // As a popup without a frame its client area starts at its corner: client point (50, 40) is
    // screen point (150, 140).
    SetWindowPos(window, nullptr, 100, 100, 320, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    // A balloon created without a parent window needs an active window of this thread as its
    // owner, so most balloon tests depend on this activation.
    SetActiveWindow(window);
    // Lets the messages of showing and activating run out before a test starts to count or
    // compare.
    Pump(20);
    return window;
}

// A memory device context with a bitmap whose pixels can be read directly, so that a test can
// compare single pixels of what was drawn without depending on the screen.
struct Canvas {
    HDC dc = nullptr;
    DibPixels dib;
    // The bitmap the context was born with. It has to be selected again before the canvas's own
    // bitmap is deleted, because GDI does not delete a bitmap that is still selected.
    HGDIOBJ old = nullptr;

    Canvas(int width, int height, COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        dib = NewDib(width, height);
        old = SelectObject(dc, dib.bitmap);
        // The fill is known and usually differs from what is expected, so a pixel that was not
        // drawn at all is noticed.
        for (int i = 0; i < width * height; ++i) dib.pixels[i] = PixelFromColour(fill);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(dib.bitmap);
        DeleteDC(dc);
    }
    // A copy would hold the same handles, and both destructors would delete them.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    COLORREF At(int x, int y) const {
        // GDI may hold drawing calls back in a batch. Reading the memory without this flush could
        // show the picture as it was before them.
        GdiFlush();
        const std::uint32_t p = dib.pixels[static_cast<size_t>(y) * dib.width + x];
        // The pixel holds red in its high byte and blue in its low one, the reverse of a COLORREF,
        // so the bytes are taken apart: 0x001E1EC8 becomes RGB(30, 30, 200).
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

// Gives each test a fresh button window and strip in the shared parent. A RolloverButton that is a
// local of the test body ends before TearDown runs, so it lets go of the button while that window
// still exists.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = TestWindow();
        // A failed assertion in SetUp skips the test body but not TearDown, which therefore has to
        // cope with handles that are still null.
        ASSERT_NE(parent_, nullptr);
        // Smaller than one image on both sides, as a dialog template may make it.
        button_ = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 20, 88,
                                  30, parent_, reinterpret_cast<HMENU>(IDOK),
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(button_, nullptr);
        strip_ = MakeStrip();
    }
    void TearDown() override {
        // Balloons returns a finished list, so destroying windows while walking through it does
        // not disturb an enumeration.
        for (HWND balloon : Balloons()) DestroyWindow(balloon);
        DeleteObject(strip_);
        // One test destroys the button itself, so the handle may already be dead here.
        if (IsWindow(button_)) DestroyWindow(button_);
        Pump(10);
    }

    // One drawing request on a canvas of the button's size.
    void Draw(RolloverButton& button, Canvas& canvas, UINT state, UINT action = ODA_DRAWENTIRE) {
        // DrawItem is called directly, without a WM_DRAWITEM passing through the parent. The
        // rectangle is the window's present client area, which SetImageStrip may have enlarged, so
        // the canvas has to be made for the size after that call.
        RECT box{};
        GetClientRect(button_, &box);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = IDOK;
        item.itemAction = action;
        item.itemState = state;
        item.hwndItem = button_;
        item.hDC = canvas.dc;
        item.rcItem = box;
        button.DrawItem(item);
    }

    // Borrowed from TestWindow and shared by the tests; the fixture must not destroy it.
    HWND parent_ = nullptr;
    HWND button_ = nullptr;
    // Stays the fixture's own after SetImageStrip and is deleted in TearDown.
    HBITMAP strip_ = nullptr;
};

// Goes through what Attach accepts, a push button that is not attached yet, and what it refuses:
// the same button again, a window that is no button, and null.
TEST_F(ButtonTest, AttachMakesTheButtonOwnerDrawnAndKeepsItsOtherStyles) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    const LONG_PTR style = GetWindowLongPtrW(button_, GWL_STYLE);
    // The button type is a number in the masked bits and not a set of flags. BS_OWNERDRAW is 0xB
    // and contains the bit of BS_DEFPUSHBUTTON, 1, so only a comparison of the whole field tells
    // them apart.
    EXPECT_EQ(style & BS_TYPEMASK, BS_OWNERDRAW);
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_FALSE(button.Attach(button_)) << "attached twice";
    // Made the default button (as a dialog does), it still draws itself.
    SendMessageW(button_, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    // The style message would have replaced the type by BS_DEFPUSHBUTTON; the attached button has
    // to hold on to its own type, or the system would draw it from then on.
    EXPECT_EQ(GetWindowLongPtrW(button_, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);

    RolloverButton other;
    EXPECT_FALSE(other.Attach(parent_)) << "not a button";
    EXPECT_FALSE(other.Attach(nullptr));
}

TEST_F(ButtonTest, StripIsCutIntoWholeImagesAndTheButtonGrowsInPlace) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    EXPECT_TRUE(button.HasImages());
    EXPECT_EQ(button.ImageCount(), 2);

    RECT box{};
    GetWindowRect(button_, &box);
    // GetWindowRect answers in screen coordinates, while the button was placed in those of its
    // parent. The corner is converted back so that it can be compared with the (10, 20) of SetUp.
    POINT corner{box.left, box.top};
    ScreenToClient(parent_, &corner);
    // The window was made 88 by 30, one pixel too narrow and nine too low for an image, so both
    // sides have to grow.
    EXPECT_EQ(box.right - box.left, kImageWidth);
    EXPECT_EQ(box.bottom - box.top, kImageHeight);
    EXPECT_EQ(corner.x, 10);
    EXPECT_EQ(corner.y, 20);

    // A strip lower or narrower than one image gives no pictures.
    EXPECT_FALSE(button.SetImageStrip(strip_, kImageWidth, kImageHeight + 1, kMagenta));
    // A refused strip also takes away the images set before it; the button does not go on showing
    // the old ones.
    EXPECT_FALSE(button.HasImages());
    // One image of 179 pixels does not fit into a strip of 178, so the count of whole images is 0.
    EXPECT_FALSE(button.SetImageStrip(strip_, 2 * kImageWidth + 1, kImageHeight, kMagenta));
    EXPECT_FALSE(button.SetImageStrip(nullptr, kImageWidth, kImageHeight, kMagenta));
    EXPECT_EQ(button.ImageCount(), 0);
    // Something that is no bitmap, and a bitmap resource the program does not have.
    EXPECT_FALSE(button.SetImageStrip(reinterpret_cast<HBITMAP>(GetStockObject(WHITE_BRUSH)),
                                      kImageWidth, kImageHeight, kMagenta));
    EXPECT_FALSE(
        button.SetImageStrip(GetModuleHandleW(nullptr), 136, kImageWidth, kImageHeight, kMagenta));
    EXPECT_FALSE(button.HasImages());
}

TEST_F(ButtonTest, TheCallersStripIsLeftAsItWas) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    const DibPixels pixels = PixelsOf(strip_);
    ASSERT_NE(pixels.pixels, nullptr);
    // Pixel 0 lies in the frame and was the key colour when MakeStrip wrote it. A button that
    // prepared its transparency in the caller's bitmap, and not in one of its own, would show up
    // here.
    EXPECT_EQ(pixels.pixels[0], PixelFromColour(kMagenta)) << "the masking blackened the key";
}

TEST_F(ButtonTest, PicturesForRestHoverPressedAndDisabled) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);

    // One drawing state and what it must show: shift is how far the picture moves right and down,
    // and inside is the colour expected within its coloured part.
    struct Case {
        const char* name;
        UINT state;
        bool hover;
        int shift;
        COLORREF inside;
    };
    // The disabled case is hovered as well, which checks that being disabled counts for more than
    // the pointer.
    const Case cases[] = {
        {"at rest", 0, false, 0, kRestColour},
        {"hovered", 0, true, 0, kHoverColour},
        {"pressed", ODS_SELECTED, false, 1, kRestColour},
        // Only two images: a disabled button shows no picture.
        {"disabled", ODS_DISABLED, true, 0, face},
    };
    for (const Case& c : cases) {
        // The hover flag follows the pointer; here it is set by the messages that set it.
        SendMessageW(button_, c.hover ? WM_MOUSEHOVER : WM_MOUSELEAVE, 0, 0);
        // Green is neither a picture colour nor the key, so an undrawn pixel cannot pass for a
        // right one.
        Canvas canvas(kImageWidth, kImageHeight, RGB(0, 255, 0));
        Draw(button, canvas, c.state);
        // The picture fills the button: its pixel (10, 10) is at (10, 10), or one further
        // right and down when pressed.
        EXPECT_EQ(canvas.At(10 + c.shift, 10 + c.shift), c.inside) << c.name;
        // The key colour lets the button face show through.
        EXPECT_EQ(canvas.At(kImageWidth / 2, 3 + c.shift), face) << c.name;
        if (c.shift == 1) {
            // Pressed, canvas column 5 shows picture column 4, the last of the frame. Had the
            // picture stayed in place, column 5 would be the first red one.
            EXPECT_EQ(canvas.At(5, 10), face) << c.name << ": the picture did not move";
        }
    }
}

TEST_F(ButtonTest, ACaptionMovesThePictureToTheMarginAndStandsRightOfIt) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    // Only the size changes: SWP_NOMOVE makes the zeros of the position count for nothing. The
    // extra width makes room for the caption.
    SetWindowPos(button_, nullptr, 0, 0, 200, kImageHeight, SWP_NOMOVE | SWP_NOZORDER);
    SetWindowTextW(button_, L"&Go");
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Canvas canvas(200, kImageHeight, face);
    Draw(button, canvas, 0);
    // The picture's left edge at the margin of 4: its transparent frame ends at 9.
    EXPECT_EQ(canvas.At(8, 10), face);
    // With its left edge at 4, the picture's first coloured column, 5, falls on canvas column 9.
    EXPECT_EQ(canvas.At(9, 10), kRestColour);
    // The caption is drawn in the room right of the picture and the gap, and nowhere else.
    int inked = 0;
    for (int y = 4; y < kImageHeight - 4; ++y) {
        // The caption's room starts at 4 + 89 + 8 = 101 and ends before 196, the right margin.
        // Each pixel that differs from the face adds one; the exact number depends on the font, so
        // only more than none is asked for.
        for (int x = 4 + kImageWidth + 8; x < 196; ++x) inked += canvas.At(x, y) != face;
    }
    EXPECT_GT(inked, 0);
}

TEST_F(ButtonTest, DisabledImageAddedInGrey) {
    const HBITMAP full =
        RolloverButton::WithDisabledImage(strip_, kImageWidth, kImageHeight, kMagenta);
    ASSERT_NE(full, nullptr);
    // Two images go in and three come out: 267 pixels, with the grey one last.
    EXPECT_EQ(BitmapSize(full).cx, 3 * kImageWidth);
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(full, kImageWidth, kImageHeight, kMagenta));
    // Deleted before anything is drawn, so the drawing below succeeds only if the button keeps
    // pixels of its own.
    DeleteObject(full);
    EXPECT_EQ(button.ImageCount(), 3);

    Canvas canvas(kImageWidth, kImageHeight, RGB(0, 255, 0));
    Draw(button, canvas, ODS_DISABLED);
    // The disabled image is made from the one at rest, so the expected grey is worked out from the
    // red and not from the blue.
    const int grey =
        DisabledGrey({GetRValue(kRestColour), GetGValue(kRestColour), GetBValue(kRestColour)});
    EXPECT_EQ(canvas.At(10, 10), RGB(grey, grey, grey));
    EXPECT_EQ(canvas.At(kImageWidth / 2, 2), GetSysColor(COLOR_BTNFACE));

    // The strip is 39 pixels high and cannot hold an image of 78, so no bitmap is made and there
    // is nothing to delete.
    EXPECT_EQ(RolloverButton::WithDisabledImage(strip_, kImageWidth, 2 * kImageHeight, kMagenta),
              nullptr);
}

TEST_F(ButtonTest, FocusRectangleIsToggledByFocusOnlyRequests) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    const int inset = FocusInset(kImageWidth, kImageHeight);
    // The pixel positions below are worked out from this inset; the columns 3 and 85 and the rows
    // 3 and 35 are the rectangle's edges.
    ASSERT_EQ(inset, 3);

    // A focus-only request draws nothing but the focus rectangle: the canvas keeps its
    // colour everywhere else, and a second request takes the rectangle away.
    Canvas canvas(kImageWidth, kImageHeight, RGB(0, 0, 0));
    Draw(button, canvas, ODS_FOCUS, ODA_FOCUS);
    int changed = 0;
    for (int y = 0; y < kImageHeight; ++y) {
        for (int x = 0; x < kImageWidth; ++x) {
            // A focus rectangle is dotted, so many pixels on its edge stay black. The test asks
            // only that the pixels that did change lie on the edge.
            if (canvas.At(x, y) == RGB(0, 0, 0)) continue;
            ++changed;
            const bool onEdge = x == inset || y == inset || x == kImageWidth - inset - 1 ||
                                y == kImageHeight - inset - 1;
            EXPECT_TRUE(onEdge) << "pixel (" << x << ", " << y << ") is off the rectangle";
        }
    }
    EXPECT_GT(changed, 0) << "no focus rectangle";
    // The state no longer carries ODS_FOCUS, as when the focus has been lost, and yet the request
    // has to draw: inverting the same dots a second time is what removes them.
    Draw(button, canvas, 0, ODA_FOCUS);
    EXPECT_EQ(canvas.At(inset, inset), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(kImageWidth / 2, inset), RGB(0, 0, 0));

    // A disabled button shows no focus.
    Canvas disabled(kImageWidth, kImageHeight, RGB(0, 0, 0));
    Draw(button, disabled, ODS_FOCUS | ODS_DISABLED, ODA_FOCUS);
    EXPECT_EQ(disabled.At(inset, inset), RGB(0, 0, 0));
}

TEST_F(ButtonTest, ParentsDrawingRequestsReachTheButton) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    // What the button's window shows after a repaint: its own picture.
    RedrawWindow(button_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Canvas canvas(kImageWidth, kImageHeight, RGB(0, 255, 0));
    // An owner-drawn button asks its parent to paint it. The parent's own procedure is
    // DefWindowProcW, which knows nothing of the strip, so red at (10, 10) means that the request
    // found its way back to the RolloverButton.
    SendMessageW(button_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc), PRF_CLIENT);
    EXPECT_EQ(canvas.At(10, 10), kRestColour);
}

TEST_F(ButtonTest, HoverFollowsThePointer) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    POINT centre{kImageWidth / 2, kImageHeight / 2};
    ClientToScreen(button_, &centre);
    // The pointer must really be over the button before tracking is asked for. If it were
    // elsewhere, the system would send its leave notice at once and the hover would end by itself.
    SetCursorPos(centre.x, centre.y);
    Pump(30);

    // Sent directly and not awaited from the system, so the handler has run by the time the next
    // line looks at the flags.
    SendMessageW(button_, WM_MOUSEMOVE, 0, MAKELPARAM(kImageWidth / 2, kImageHeight / 2));
    EXPECT_TRUE(button.IsHovered());
    EXPECT_TRUE(button.IsTracking());

    // The pointer leaves: the system's leave notice ends the hover and the tracking.
    SetCursorPos(centre.x + 200, centre.y + 100);
    // The leave notice comes from the system in its own time; the wait ends as soon as the hover
    // does, and 3 seconds is only the limit.
    EXPECT_TRUE(Pump(3000, [&] { return !button.IsHovered(); }));
    EXPECT_FALSE(button.IsTracking());

    // The next movement over the button asks again.
    SetCursorPos(centre.x, centre.y);
    SendMessageW(button_, WM_MOUSEMOVE, 0, MAKELPARAM(kImageWidth / 2, kImageHeight / 2));
    EXPECT_TRUE(button.IsHovered());
    EXPECT_TRUE(button.IsTracking());
}

TEST_F(ButtonTest, RightClickShowsTheHelpUntilTheRightButtonIsReleased) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));

    // Without help texts a right click shows nothing.
    SendMessageW(button_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 10));
    EXPECT_TRUE(Balloons().empty());

    button.SetHelpText(L"Help", L"Start running");
    // SendMessageW returns after the button has handled the click, so the balloon can be looked
    // for at once without running messages.
    SendMessageW(button_, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 10));
    const std::vector<HWND> shown = Balloons();
    ASSERT_EQ(shown.size(), 1u);
    const HWND balloon = shown[0];
    // Good only while the window lives: with BHS_AUTODELETE the object ends along with it. After
    // the release below, the test therefore asks only about the handle.
    BalloonHelp* help = BalloonHelp::FromWindow(balloon);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(IsWindowVisible(balloon));
    EXPECT_EQ(help->Options(), BalloonHelp::BHS_CLOSEONRIGHTUP | BalloonHelp::BHS_NOFADE |
                                   BalloonHelp::BHS_AUTODELETE);
    EXPECT_TRUE(help->HoldsCapture());
    EXPECT_TRUE(help->HasIcon()) << "the question mark";
    // The click's position is in the button's client coordinates and the balloon's tip in screen
    // coordinates, so one is converted before they are compared.
    POINT pointer{20, 10};
    ClientToScreen(button_, &pointer);
    EXPECT_EQ(help->TipPosition().x, pointer.x);
    EXPECT_EQ(help->TipPosition().y, pointer.y);
    // GetWindowRgn copies into a region that must already exist; the copy belongs to the test and
    // is deleted below.
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(balloon, shape), COMPLEXREGION) << "the balloon has its shape";
    DeleteObject(shape);

    // Moving does not close it; the right button's release, wherever it happens, does.
    PostMessageW(balloon, WM_MOUSEMOVE, 0, MAKELPARAM(300, 300));
    Pump(50);
    EXPECT_TRUE(IsWindow(balloon));
    // The negative position stands for a release outside the balloon, which reaches it only
    // because it holds the capture.
    PostMessageW(balloon, WM_RBUTTONUP, 0, MAKELPARAM(-500, -400));
    EXPECT_TRUE(Pump(3000, [&] { return !IsWindow(balloon); }));
    EXPECT_TRUE(Balloons().empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, RealRightButtonOpensAndClosesTheBalloon) {
    RolloverButton button;
    ASSERT_TRUE(button.Attach(button_));
    ASSERT_TRUE(button.SetImageStrip(strip_, kImageWidth, kImageHeight, kMagenta));
    button.SetHelpText(L"Help", L"Exit program");
    POINT over{30, 15};
    ClientToScreen(button_, &over);
    SetCursorPos(over.x, over.y);
    Pump(50);
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    // Real input travels through the system's queue, so the balloon appears some time after the
    // press and has to be waited for.
    ASSERT_TRUE(Pump(3000, [] { return Balloons().size() == 1; }));
    const HWND balloon = Balloons()[0];
    // Held, the balloon stays; the release, seen by the balloon's hook, closes it.
    Pump(100);
    EXPECT_TRUE(IsWindow(balloon));
    SendMouse(MOUSEEVENTF_RIGHTUP);
    EXPECT_TRUE(Pump(3000, [&] { return !IsWindow(balloon); }));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, DestroyedButtonLetsGoOfItsWindows) {
    // On the heap, so that the object can be ended in the middle of the test, after its window.
    auto button = std::make_unique<RolloverButton>();
    ASSERT_TRUE(button->Attach(button_));
    DestroyWindow(button_);
    EXPECT_EQ(button->Handle(), nullptr);
    button.reset();
    // The parent still answers drawing requests of other owner-drawn buttons as before.
    EXPECT_TRUE(IsWindow(parent_));
    // Comes after the object is gone. If the parent still passed its messages through the button,
    // this one would reach freed memory.
    SendMessageW(parent_, WM_DRAWITEM, 0, 0);
}

// ---------------------------------------------------------------------------------------------

class BalloonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Services returns the one set of services that balloons share, so what a test puts there
        // would last beyond it if the old set were not kept and put back.
        saved_ = BalloonHelp::Services();
        // Links are written down and not opened, so no browser starts and a test can check which
        // link was asked for. The lambda holds the fixture's address and must not outlive it.
        BalloonHelp::Services().openLink = [this](const std::wstring& link) {
            opened_.push_back(link);
            return true;
        };
        // Off by default here, so that a close request takes effect at once; the fading test
        // switches it on for itself.
        BalloonHelp::Services().systemFades = [] { return false; };
        owner_ = TestWindow();
        ASSERT_NE(owner_, nullptr);
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_, 0));
        ASSERT_GT(work_.right - work_.left, 400);
        ASSERT_GT(work_.bottom - work_.top, 300);
    }
    void TearDown() override {
        for (HWND balloon : Balloons()) DestroyWindow(balloon);
        // Put back after the balloons are gone, so that a balloon still closing does not reach the
        // real link opener, and before the fixture ends, because the lambda points to it.
        BalloonHelp::Services() = saved_;
        Pump(10);
    }

    // A point in the upper-left quarter of the work area, away from its edges.
    POINT UpperLeft() const { return {work_.left + 300, work_.top + 200}; }

    BalloonServices saved_;
    // The links asked for, in order; empty means that no click has opened one.
    std::vector<std::wstring> opened_;
    HWND owner_ = nullptr;
    // The screen without the taskbar, in screen coordinates. It need not start at (0, 0), so
    // anchors are counted from its edges.
    RECT work_{};
};

TEST_F(BalloonTest, BothWindowClassesAreRegistered) {
    BalloonHelp withShadow;
    ASSERT_TRUE(withShadow.CreateBalloon(L"Title", L"Text", UpperLeft(), BalloonHelp::BHS_NOFADE));
    BalloonHelp plain;
    ASSERT_TRUE(plain.CreateBalloon(L"Title", L"Text", UpperLeft(),
                                    BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_NOSHADOW));
    // Reused for each name and for the title; 64 characters are enough for all of them.
    wchar_t name[64] = {};
    GetClassNameW(withShadow.Handle(), name, 64);
    EXPECT_STREQ(name, kBalloonShadowClass);
    GetClassNameW(plain.Handle(), name, 64);
    EXPECT_STREQ(name, kBalloonClass);

    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    // Window classes belong to the module that registered them, so the module is taken from the
    // window itself and not assumed.
    const HINSTANCE module =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(withShadow.Handle(), GWLP_HINSTANCE));
    ASSERT_TRUE(GetClassInfoExW(module, kBalloonShadowClass, &info));
    EXPECT_TRUE(info.style & CS_DROPSHADOW);
    ASSERT_TRUE(GetClassInfoExW(module, kBalloonClass, &info));
    EXPECT_FALSE(info.style & CS_DROPSHADOW);
    EXPECT_TRUE(info.style & CS_SAVEBITS);

    // A tool window, not activated, and the title is the window's text.
    EXPECT_TRUE(GetWindowLongPtrW(plain.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // A balloon that took the activation would take the keyboard away from the window the user is
    // working in.
    EXPECT_NE(GetActiveWindow(), plain.Handle());
    GetWindowTextW(plain.Handle(), name, 64);
    EXPECT_STREQ(name, L"Title");
    EXPECT_FALSE(GetWindowLongPtrW(plain.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    BalloonHelp topmost;
    ASSERT_TRUE(topmost.CreateBalloon(L"Title", L"Text", UpperLeft(),
                                      BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_TOPMOST));
    EXPECT_TRUE(GetWindowLongPtrW(topmost.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(BalloonTest, PlacedWithItsTipOnTheAnchorAndCutToItsShape) {
    const POINT anchors[] = {
        UpperLeft(),
        {work_.right - 300, work_.top + 200},
        {work_.left + 300, work_.bottom - 200},
        {work_.right - 300, work_.bottom - 200},
    };
    for (int expected = 0; expected < 4; ++expected) {
        // Quadrants 1, 0, 3, 2 in the order of the anchors.
        const int quadrant = expected ^ 1;
        BalloonHelp balloon;
        ASSERT_TRUE(balloon.CreateBalloon(L"Where", L"The tail points at the anchor.",
                                          anchors[expected], BalloonHelp::BHS_NOFADE));
        EXPECT_EQ(balloon.Quadrant(), quadrant);
        EXPECT_EQ(balloon.TipPosition().x, anchors[expected].x) << quadrant;
        EXPECT_EQ(balloon.TipPosition().y, anchors[expected].y) << quadrant;

        const RECT window = balloon.BalloonRect();
        const int width = window.right - window.left;
        const int height = window.bottom - window.top;
        // The size depends on the system's font, so it is read from the window and the expected
        // place is worked out from it with the same geometry function.
        const BalloonPlacement expectedPlace =
            PlaceBalloon({width, height}, {anchors[expected].x, anchors[expected].y},
                         {work_.left, work_.top, work_.right, work_.bottom});
        EXPECT_EQ(window.left, expectedPlace.position.x) << quadrant;
        EXPECT_EQ(window.top, expectedPlace.position.y) << quadrant;

        // The shape is the one given to the window: the body's middle is in it, the corner
        // of the window beside the tail is not, and a point just inside the tail is.
        HRGN given = CreateRectRgn(0, 0, 0, 0);
        ASSERT_EQ(GetWindowRgn(balloon.Handle(), given), COMPLEXREGION);
        HRGN kept = balloon.ShapeCopy();
        // The same pixels (the system may keep the shape in other rectangles).
        HRGN difference = CreateRectRgn(0, 0, 0, 0);
        // The exclusive-or of two regions holds the pixels that are in only one of them, so an
        // empty result means that they are equal.
        EXPECT_EQ(CombineRgn(difference, given, kept, RGN_XOR), NULLREGION) << quadrant;
        DeleteObject(difference);
        EXPECT_TRUE(PtInRegion(given, width / 2, height / 2));
        // The tail is at the top in the upper quadrants and at the bottom in the others, so the
        // cut-away corner is looked for in the first or the last row.
        EXPECT_FALSE(PtInRegion(given, 0, IsUpperQuadrant(quadrant) ? 0 : height - 1));
        // The middle one of the tail's points is its tip, counted from the window's corner.
        const GeoPoint tip = expectedPlace.tail[1];
        // At the tip the tail is too thin for a sure answer. The point tested lies 4 rows towards
        // the body and 2 columns to the side on which the body stands: right for quadrants 1 and
        // 3, left for 0 and 2.
        const int inward = IsUpperQuadrant(quadrant) ? 4 : -4;
        const int aside = (quadrant == 1 || quadrant == 3) ? 2 : -2;
        EXPECT_TRUE(PtInRegion(given, tip.x + aside, tip.y + inward)) << quadrant;
        DeleteObject(given);
        // ShapeCopy hands out a region of its own, which the caller deletes, just like the one
        // filled by GetWindowRgn.
        DeleteObject(kept);

        // The client area leaves the margins and, on the tail's side, the tail.
        RECT client{};
        GetClientRect(balloon.Handle(), &client);
        const RECT expectedClient = balloon.ClientRect();
        EXPECT_EQ(client.right, expectedClient.right - expectedClient.left);
        EXPECT_EQ(client.bottom, expectedClient.bottom - expectedClient.top);
        POINT origin{0, 0};
        ClientToScreen(balloon.Handle(), &origin);
        EXPECT_EQ(origin.x - window.left, BALLOON_MARGIN);
        EXPECT_EQ(origin.y - window.top,
                  BALLOON_MARGIN + (IsUpperQuadrant(quadrant) ? BALLOON_TAIL_SIZE : 0));
        // The point lies in the margin, outside the client area, and still answers HTCLIENT.
        // Clicks there therefore arrive as ordinary client messages, with coordinates that may be
        // negative.
        EXPECT_EQ(SendMessageW(balloon.Handle(), WM_NCHITTEST, 0,
                               MAKELPARAM(window.left + 1, window.top + 1)),
                  HTCLIENT);
    }
}

TEST_F(BalloonTest, KeptOnTheWorkAreaWithTheTipOverTheAnchor) {
    BalloonHelp balloon;
    const POINT nearLeftEdge{work_.left + 2, work_.top + 100};
    ASSERT_TRUE(balloon.CreateBalloon(L"Edge", L"Pushed onto the screen.", nearLeftEdge,
                                      BalloonHelp::BHS_NOFADE));
    // The window stops at the edge of the work area and the tail moves within it, so the tip ends
    // up 2 pixels from the window's left side and still on the anchor.
    EXPECT_EQ(balloon.BalloonRect().left, work_.left);
    EXPECT_EQ(balloon.TipPosition().x, nearLeftEdge.x);
}

TEST_F(BalloonTest, AMoveWithTheSameShapeDoesNotShapeTheWindowAgain) {
    BalloonHelp balloon;
    POINT anchor = UpperLeft();
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", anchor, BalloonHelp::BHS_NOFADE));
    // Creating the balloon gives the window its shape for the first time, so the count starts at
    // 1.
    EXPECT_EQ(balloon.ShapeChanges(), 1);
    // A small step that stays in the same quarter of the work area and away from its edges, so the
    // tail keeps its side and its place.
    anchor.x += 15;
    anchor.y += 10;
    balloon.SetAnchor(anchor);
    EXPECT_EQ(balloon.ShapeChanges(), 1);
    EXPECT_EQ(balloon.TipPosition().x, anchor.x);
    EXPECT_EQ(balloon.TipPosition().y, anchor.y);
    // Into the lower half the tail changes sides, and so does the shape.
    anchor.y = work_.bottom - 150;
    balloon.SetAnchor(anchor);
    EXPECT_EQ(balloon.ShapeChanges(), 2);
}

TEST_F(BalloonTest, FollowsItsAnchorWindow) {
    BalloonHelp balloon;
    // With a parent window given, the anchor is in that window's client coordinates and not in
    // those of the screen.
    ASSERT_TRUE(
        balloon.CreateBalloon(L"Title", L"Text", {50, 40}, BalloonHelp::BHS_NOFADE, owner_));
    EXPECT_TRUE(balloon.HasAnchorHook());
    POINT expected{50, 40};
    ClientToScreen(owner_, &expected);
    EXPECT_EQ(balloon.TipPosition().x, expected.x);

    // The popup has no frame, so the anchor goes from (150, 140) to (110, 90) on the screen. No
    // messages are run before the checks: the balloon has to have followed by the time this call
    // returns.
    SetWindowPos(owner_, nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    expected = {50, 40};
    ClientToScreen(owner_, &expected);
    EXPECT_EQ(balloon.TipPosition().x, expected.x);
    EXPECT_EQ(balloon.TipPosition().y, expected.y);
}

TEST_F(BalloonTest, WrapsLongTextAtHalfTheWorkArea) {
    BalloonHelp balloon;
    std::wstring text;
    for (int i = 0; i < 80; ++i) text += L"word ";
    ASSERT_TRUE(balloon.CreateBalloon(L"Long", text, UpperLeft(), BalloonHelp::BHS_NOFADE));
    const RECT client = balloon.ClientRect();
    const int wrap = BalloonWrapWidth(work_.right - work_.left);
    EXPECT_LE(client.right - client.left, wrap);
    // Without a lower limit, a balloon that broke after every word would pass as well.
    EXPECT_GT(client.right - client.left, wrap / 2);
    EXPECT_GT(client.bottom - client.top, 3 * 8) << "several lines";
}

TEST_F(BalloonTest, TheSmallestBalloon) {
    BalloonHelp balloon;
    // Without title and text no font size comes in, so the result can be compared with plain
    // numbers: 16 wide and 44 high.
    ASSERT_TRUE(balloon.CreateBalloon(L"", L"", UpperLeft(), BalloonHelp::BHS_NOFADE));
    const RECT window = balloon.BalloonRect();
    EXPECT_EQ(window.right - window.left, 16);
    EXPECT_EQ(window.bottom - window.top, 44);
}

TEST_F(BalloonTest, PrintedWithItsOutlineAndBackground) {
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Some text", UpperLeft(),
                                      BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_INSET));
    const RECT window = balloon.BalloonRect();
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    Canvas canvas(width, height, RGB(0, 255, 0));
    // WM_PRINT with the non-client part draws from the window's corner, so the canvas has the size
    // of the whole window and not of the client area.
    SendMessageW(balloon.Handle(), WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc),
                 PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
    // The anchor is in the upper half, so the tail is on top and the body starts below it. This
    // row is the middle of the body, clear of the tail and of the corners.
    const int middle = BALLOON_TAIL_SIZE + (height - BALLOON_TAIL_SIZE) / 2;
    // The outline in the text colour at the body's left edge, the two-tone edge inside it,
    // and the background in the margin.
    EXPECT_EQ(canvas.At(0, middle), GetSysColor(COLOR_INFOTEXT));
    const COLORREF back = GetSysColor(COLOR_INFOBK);
    // Worked out from the system's present colours, so the test holds under any colour scheme.
    const InsetColours edge = InsetEdgeColours(
        {GetRValue(back), GetGValue(back), GetBValue(back)},
        {GetRValue(GetSysColor(COLOR_INFOTEXT)), GetGValue(GetSysColor(COLOR_INFOTEXT)),
         GetBValue(GetSysColor(COLOR_INFOTEXT))});
    EXPECT_EQ(canvas.At(2, middle), RGB(edge.light.red, edge.light.green, edge.light.blue));
    EXPECT_EQ(canvas.At(5, middle), back);
    EXPECT_EQ(canvas.At(width - 12, height - 12), back);
}

TEST_F(BalloonTest, ClosesAfterItsDelay) {
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(), BalloonHelp::BHS_NOFADE,
                                      nullptr, {}, 1000));
    EXPECT_TRUE(balloon.IsBalloonOpen());
    // A tenth of the delay, to see that the balloon does not close early. The wait after it allows
    // five times the delay, so a slow machine does not fail the test.
    Pump(100);
    EXPECT_TRUE(balloon.IsBalloonOpen());
    EXPECT_TRUE(Pump(5000, [&] { return !balloon.IsBalloonOpen(); }));
}

TEST_F(BalloonTest, LingerTurnsTheFirstCloseIntoTheDelay) {
    const unsigned options =
        BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_LINGER | BalloonHelp::BHS_CLOSEONLEFTDOWN;
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(), options, nullptr, {}, 1000));
    // No timer at first.
    Pump(300);
    ASSERT_TRUE(balloon.IsBalloonOpen());
    // Posted, as a window's close request usually comes, so it is handled in the Pump that
    // follows.
    PostMessageW(balloon.Handle(), WM_CLOSE, 0, 0);
    Pump(20);
    ASSERT_TRUE(balloon.IsBalloonOpen());
    // The first request uses up BHS_LINGER and drops the option to close on a click as well. From
    // here on only the delay or another request ends the balloon.
    EXPECT_EQ(balloon.Options(), unsigned{BalloonHelp::BHS_NOFADE});
    EXPECT_TRUE(Pump(5000, [&] { return !balloon.IsBalloonOpen(); }));

    // Without a delay the lingering balloon stays until a second request.
    BalloonHelp stays;
    ASSERT_TRUE(stays.CreateBalloon(L"Title", L"Text", UpperLeft(), options));
    stays.RequestClose();
    Pump(200);
    EXPECT_TRUE(stays.IsBalloonOpen());
    stays.RequestClose();
    // Looked at without running messages: with fading off, a request that is granted closes the
    // balloon before it returns.
    EXPECT_FALSE(stays.IsBalloonOpen());
}

TEST_F(BalloonTest, CloseBoxClosesOnlyWhenPressedAndReleasedOnIt) {
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(),
                                      BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_CLOSEBOX, nullptr,
                                      L"https://example.org/"));
    const RECT box = balloon.CloseBoxRect();
    ASSERT_FALSE(IsRectEmpty(&box));
    const LPARAM onBox = MAKELPARAM((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    // A point in the client area but below the box, where a release would otherwise open the link.
    const LPARAM offBox = MAKELPARAM(2, box.bottom + 4);

    SendMessageW(balloon.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, onBox);
    // The press takes the capture, so the balloon goes on getting the movement and the release
    // when the pointer leaves the box.
    EXPECT_EQ(balloon.CloseBoxState(), UINT{DFCS_HOT | DFCS_PUSHED});
    EXPECT_TRUE(balloon.HoldsCapture());
    SendMessageW(balloon.Handle(), WM_MOUSEMOVE, MK_LBUTTON, offBox);
    // Off the box the button is no longer hot but still counts as pressed, so the release is taken
    // as the end of this press and not as a click on the text.
    EXPECT_EQ(balloon.CloseBoxState(), UINT{DFCS_FLAT | DFCS_PUSHED});
    SendMessageW(balloon.Handle(), WM_LBUTTONUP, 0, offBox);
    Pump(20);
    EXPECT_TRUE(balloon.IsBalloonOpen());
    EXPECT_TRUE(opened_.empty()) << "a release after a press on the box opened the link";
    EXPECT_FALSE(balloon.HoldsCapture());

    SendMessageW(balloon.Handle(), WM_MOUSEMOVE, 0, onBox);
    EXPECT_EQ(balloon.CloseBoxState(), UINT{DFCS_HOT});
    SendMessageW(balloon.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, onBox);
    SendMessageW(balloon.Handle(), WM_LBUTTONUP, 0, onBox);
    EXPECT_FALSE(balloon.IsBalloonOpen());
    EXPECT_TRUE(opened_.empty());
}

TEST_F(BalloonTest, ALinkOpensFromTheClientAreaOnly) {
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(), BalloonHelp::BHS_NOFADE,
                                      nullptr, L"https://example.org/help"));
    // The margin, outside the client area, does nothing.
    SendMessageW(balloon.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(-3, -3));
    EXPECT_TRUE(balloon.IsBalloonOpen());
    EXPECT_TRUE(opened_.empty());
    SendMessageW(balloon.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], L"https://example.org/help");
    // Opening the link also ends the balloon.
    EXPECT_FALSE(balloon.IsBalloonOpen());
}

TEST_F(BalloonTest, ALinkThatCannotOpenStillCloses) {
    // Replaces the fixture's recorder for this test only; TearDown puts the saved services back.
    BalloonHelp::Services().openLink = [](const std::wstring&) { return false; };
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(), BalloonHelp::BHS_NOFADE,
                                      nullptr, L"nowhere:"));
    SendMessageW(balloon.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_FALSE(balloon.IsBalloonOpen());
}

TEST_F(BalloonTest, HooksOnlyForTheOptionsThatNeedThem) {
    // An option and what it needs from the system. Hooks and capture act beyond the balloon's own
    // window, so they may be taken only where an option calls for them.
    struct Case {
        unsigned options;
        bool mouse, keyboard, capture;
    };
    // Only closing on the right button's release needs the capture as well as the mouse hook. The
    // close box does with neither, since its clicks reach the balloon's own window.
    const Case cases[] = {
        {BalloonHelp::BHS_CLOSEONRIGHTUP, true, false, true},
        {BalloonHelp::BHS_CLOSEONMOVE, true, false, false},
        {BalloonHelp::BHS_CLOSEONKEY, false, true, false},
        {BalloonHelp::BHS_CLOSEBOX, false, false, false},
    };
    for (const Case& c : cases) {
        BalloonHelp balloon;
        ASSERT_TRUE(
            balloon.CreateBalloon(L"T", L"Text", UpperLeft(), c.options | BalloonHelp::BHS_NOFADE));
        EXPECT_EQ(balloon.HasMouseHook(), c.mouse) << c.options;
        EXPECT_EQ(balloon.HasKeyboardHook(), c.keyboard) << c.options;
        EXPECT_EQ(balloon.HoldsCapture(), c.capture) << c.options;
        EXPECT_FALSE(balloon.HasAnchorHook());
        balloon.RequestClose();
        // The object outlives its window and can still be asked; a hook left behind would go on
        // calling into a balloon that is closed.
        EXPECT_FALSE(balloon.HasMouseHook());
        EXPECT_FALSE(balloon.HasKeyboardHook());
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(BalloonTest, PointerTravelBeyondTheHoverDistanceCloses) {
    RECT ownerBox{};
    GetWindowRect(owner_, &ownerBox);
    const POINT start{ownerBox.left + 40, ownerBox.top + 40};
    SetCursorPos(start.x, start.y);
    // Lets the pointer's own move be handled before the balloon exists, so that it is not counted
    // as travel.
    Pump(50);
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(),
                                      BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_CLOSEONMOVE));
    const int distance = balloon.HoverDistance();
    // The full distance in both directions at once still counts as near: the travel is measured on
    // each axis for itself, since the straight line is longer than the distance.
    SetCursorPos(start.x + distance, start.y - distance);
    Pump(150);
    EXPECT_TRUE(balloon.IsBalloonOpen()) << "closed within the hover distance";
    // One pixel more on one axis alone is enough.
    SetCursorPos(start.x + distance + 1, start.y);
    EXPECT_TRUE(Pump(3000, [&] { return !balloon.IsBalloonOpen(); }));
}

TEST_F(BalloonTest, AClickElsewhereClosesThroughTheMouseHook) {
    RECT ownerBox{};
    GetWindowRect(owner_, &ownerBox);
    // The pointer stands over the owner window, so the clicks go there and the balloon learns of
    // them only through its hook.
    SetCursorPos(ownerBox.left + 40, ownerBox.top + 40);
    Pump(50);
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(),
                                      BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_CLOSEONLEFTDOWN));
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    Pump(150);
    EXPECT_TRUE(balloon.IsBalloonOpen()) << "the right button closed a balloon for the left";
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(Pump(3000, [&] { return !balloon.IsBalloonOpen(); }));
}

TEST_F(BalloonTest, AKeyPressCloses) {
    SetForegroundWindow(owner_);
    // Key input goes to the window with the focus. Without it the keys would reach another thread,
    // and a hook on this one would not see them.
    SetFocus(owner_);
    Pump(50);
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(),
                                      BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_CLOSEONKEY));
    // A release alone is no key press.
    INPUT release{};
    release.type = INPUT_KEYBOARD;
    release.ki.wVk = VK_SHIFT;
    release.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &release, sizeof(release));
    Pump(150);
    EXPECT_TRUE(balloon.IsBalloonOpen());
    // Shift writes no character, so the press means nothing to the owner window.
    SendKey(VK_SHIFT);
    EXPECT_TRUE(Pump(3000, [&] { return !balloon.IsBalloonOpen(); }));
}

TEST_F(BalloonTest, FadesInAndOutWhereTheSystemFades) {
    BalloonHelp::Services().systemFades = [] { return true; };
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(), 0));
    EXPECT_TRUE(balloon.IsFading());
    // A window needs the layered style to be drawn partly transparent. It is taken off again once
    // the balloon is fully shown, as checked below.
    EXPECT_TRUE(GetWindowLongPtrW(balloon.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(Pump(3000, [&] { return !balloon.IsFading(); }));
    EXPECT_FALSE(GetWindowLongPtrW(balloon.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);

    balloon.RequestClose();
    // The request only starts the fade. Until that is done the window still exists and IsClosing
    // tells this state from an ordinary open balloon.
    EXPECT_TRUE(balloon.IsBalloonOpen()) << "gone without fading out";
    EXPECT_TRUE(balloon.IsClosing());
    EXPECT_TRUE(Pump(3000, [&] { return !balloon.IsBalloonOpen(); }));

    // Where the system does not fade, the balloon does not either, whatever it asks.
    BalloonHelp::Services().systemFades = [] { return false; };
    BalloonHelp still;
    ASSERT_TRUE(still.CreateBalloon(L"Title", L"Text", UpperLeft(), 0));
    EXPECT_FALSE(still.IsFading());
    // The balloon sets the option itself, so its later close does without a fade as well.
    EXPECT_EQ(still.Options() & BalloonHelp::BHS_NOFADE, unsigned{BalloonHelp::BHS_NOFADE});
}

TEST_F(BalloonTest, CreatedOnceAndOnlyWithAnOwner) {
    BalloonHelp balloon;
    ASSERT_TRUE(balloon.CreateBalloon(L"Title", L"Text", UpperLeft(), BalloonHelp::BHS_NOFADE));
    // One object stands for one window, so a second call is refused while the first balloon is
    // open.
    EXPECT_FALSE(balloon.CreateBalloon(L"Again", L"Text", UpperLeft(), BalloonHelp::BHS_NOFADE));

    // With no window of the thread active there is nobody to own a balloon.
    ShowWindow(owner_, SW_HIDE);
    SetActiveWindow(nullptr);
    Pump(30);
    // The rest means something only if really no window is active, so this is made sure first.
    ASSERT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(
        BalloonHelp::ShowHelpBalloon(L"T", L"Text", UpperLeft(), nullptr, BalloonHelp::BHS_NOFADE),
        nullptr);
    // The one balloon is the first, still open; the refused one has left no half-made window
    // behind.
    EXPECT_EQ(Balloons().size(), 1u);
    // A parent window owns it all the same.
    BalloonHelp owned;
    EXPECT_TRUE(owned.CreateBalloon(L"T", L"Text", {5, 5}, BalloonHelp::BHS_NOFADE, owner_));
}

TEST_F(BalloonTest, EndsWithItsOwnerWindow) {
    // A window of its own, because the shared one must survive. It is kept from becoming active,
    // since destroying an active window can make Wine wait.
    const HWND owner = CreateWindowExW(WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP, 400, 300, 50, 50,
                                       nullptr, nullptr, nullptr, nullptr);
    ShowWindow(owner, SW_SHOWNOACTIVATE);
    const HWND balloon = BalloonHelp::ShowHelpBalloon(L"T", L"Text", {10, 10}, nullptr,
                                                      BalloonHelp::BHS_NOFADE, owner);
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(GetWindow(balloon, GW_OWNER), owner);
    // The system destroys owned windows together with their owner before this call returns, so no
    // messages need to run before the checks.
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(balloon));
    EXPECT_TRUE(Balloons().empty());
}

TEST_F(BalloonTest, AnObjectThatEndsTakesItsWindowHooksAndCaptureAlong) {
    {
        BalloonHelp balloon;
        ASSERT_TRUE(balloon.CreateBalloon(
            L"T", L"Text", UpperLeft(),
            BalloonHelp::BHS_NOFADE | BalloonHelp::BHS_CLOSEONKEY | BalloonHelp::BHS_CLOSEONRIGHTUP,
            owner_));
        ASSERT_TRUE(balloon.HoldsCapture());
    }
    EXPECT_TRUE(Balloons().empty());
    EXPECT_EQ(GetCapture(), nullptr);
    // The hooks are gone with it: input afterwards reaches no balloon.
    SendKey(VK_SHIFT);
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    // Nothing is compared after this: a hook left in place would call into an object that has
    // ended, and the test would fail by crashing.
    Pump(50);
}

TEST_F(BalloonTest, TitleIconScaledToTheTitleRow) {
    const HICON question = BalloonHelp::SystemIcon(IDI_QUESTION);
    ASSERT_NE(question, nullptr);
    const HWND window = BalloonHelp::ShowHelpBalloon(L"Help", L"Text", UpperLeft(), question,
                                                     BalloonHelp::BHS_NOFADE);
    ASSERT_NE(window, nullptr);
    BalloonHelp* balloon = BalloonHelp::FromWindow(window);
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->HasIcon());
    EXPECT_TRUE(balloon->Options() & BalloonHelp::BHS_AUTODELETE);
    // The title row is as high as the taller of a small icon and a title bar button, so the icon
    // fits into it.
    const int rowHeight = std::max(GetSystemMetrics(SM_CYSMICON), GetSystemMetrics(SM_CYSIZE));
    const RECT client = balloon->ClientRect();
    EXPECT_GE(client.bottom - client.top, rowHeight + BALLOON_ROW_GAP);
    // A balloon that owns itself ends with its window.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump(3000, [&] { return !IsWindow(window); }));
}

// The Windows resources' pictures, as Windows itself reads them from their files.
std::wstring ArtworkFile(const wchar_t* name) {
    wchar_t folder[1024] = {};
    const DWORD length = GetEnvironmentVariableW(L"MARVANE_WINDOWS_ARTWORK", folder, 1024);
    // The call returns 0 for a variable that is not set and the size needed when the buffer is too
    // small. Both give an empty path, which the tests report as a failure.
    if (length == 0 || length >= 1024) return {};
    return std::wstring(folder) + L"\\" + name;
}

TEST(Artwork, StripsAreTwoImagesOf89By39In24Bits) {
    for (const wchar_t* name : {L"start.bmp", L"exit.bmp"}) {
        const std::wstring path = ArtworkFile(name);
        ASSERT_FALSE(path.empty()) << "MARVANE_WINDOWS_ARTWORK names no folder";
        // LR_CREATEDIBSECTION keeps the file's own colour depth; without it the bitmap would be
        // converted to the display's, and the check for 24 bits would mean nothing.
        const auto strip = static_cast<HBITMAP>(LoadImageW(
            nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        ASSERT_NE(strip, nullptr) << "cannot read " << std::string(path.begin(), path.end());
        DIBSECTION section{};
        // Only a DIB section fills the whole structure; for another bitmap the size returned is
        // smaller.
        ASSERT_EQ(GetObjectW(strip, sizeof(section), &section), int{sizeof(section)});
        EXPECT_EQ(section.dsBm.bmWidth, 2 * kImageWidth);
        EXPECT_EQ(section.dsBm.bmHeight, kImageHeight);
        EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
        // The corners are the key colour, so the button face shows there.
        const HDC dc = CreateCompatibleDC(nullptr);
        const HGDIOBJ old = SelectObject(dc, strip);
        EXPECT_EQ(GetPixel(dc, 0, 0), kMagenta);
        // The last pixel of the second image, (177, 38), so the two checks together cover opposite
        // corners of the strip.
        EXPECT_EQ(GetPixel(dc, 2 * kImageWidth - 1, kImageHeight - 1), kMagenta);
        EXPECT_NE(GetPixel(dc, kImageWidth / 2, kImageHeight / 2), kMagenta);
        // The strip has to leave the context before it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(strip);
    }
}

TEST(Artwork, IconHoldsThePictureAt48And32And16Pixels) {
    const std::wstring path = ArtworkFile(L"marvane.ico");
    ASSERT_FALSE(path.empty()) << "MARVANE_WINDOWS_ARTWORK names no folder";
    for (int size : {48, 32, 16}) {
        const auto icon = static_cast<HICON>(
            LoadImageW(nullptr, path.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO parts{};
        ASSERT_TRUE(GetIconInfo(icon, &parts));
        EXPECT_EQ(BitmapSize(parts.hbmColor).cx, size);
        EXPECT_EQ(BitmapSize(parts.hbmColor).cy, size);
        // GetIconInfo makes copies of both bitmaps, and they are the caller's to delete.
        DeleteObject(parts.hbmColor);
        DeleteObject(parts.hbmMask);
        // Drawn on black: the page in the middle is light, the corners stay see-through.
        Canvas canvas(size, size, RGB(0, 0, 0));
        DrawIconEx(canvas.dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        // A little below the centre: (24, 31) at 48 pixels, (16, 21) at 32 and (8, 11) at 16.
        EXPECT_GT(GetGValue(canvas.At(size / 2, size / 2 + size / 8 + 1)), 200) << size;
        // The black of the canvas has to show through in the lower left corner.
        EXPECT_EQ(canvas.At(0, size - 1), RGB(0, 0, 0)) << size;
        DestroyIcon(icon);
    }
}

}  // namespace

// Wine draws only on a desktop that has a display; the session's default desktop may have
// been started without one, so under Wine the tests make a desktop of their own (whose window
// Wine then draws with the display the tests were given).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not, so its presence tells them
    // apart.
    const bool underWine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    if (underWine) {
        const HDESK desktop =
            CreateDesktopW(L"marvane-controls-test", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        // A thread can change its desktop only while it has no windows or hooks on the present
        // one, so this comes before the first window is made. The handle stays open for as long as
        // the tests run.
        if (desktop == nullptr || !SetThreadDesktop(desktop)) {
            std::fprintf(stderr, "controls test: cannot make a desktop of its own\n");
            return 1;
        }
    }
    // One window made as a trial, so that a missing display gives a single clear message and not a
    // failure in each test.
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       nullptr, nullptr);
    if (probe == nullptr) {
        std::fprintf(stderr,
                     "controls test: no window can be made (under Wine, is there an X display? "
                     "the test runs under xvfb-run from package xvfb)\n");
        return 1;
    }
    DestroyWindow(probe);
    return RUN_ALL_TESTS();
}
