// The tool window's edge cases under Wine: drops of a full-size bar,
// double-clicks with nowhere to dock, Ctrl during a drag, a bar that cannot
// float, the inactive caption, the close buttons, and a bar of no form.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "kits/toolbar/scene.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;
using test::PostMouse;
using test::WindowRect;
using test::PumpUntil;

// Starts dragging W by its handle (or caption) towards a screen point:
// Queue posts what the loop is to read, after the moves, then the press
// starts the loop.
void Drag(TCustomToolWindow97* w, POINT to, const std::function<void(HWND)>& Queue = {}) {
    HWND h = w->Handle();
    RECT r = WindowRect(w);
    POINT grab{r.left + 4, r.top + 4};
    PostMouse(h, WM_MOUSEMOVE, {(grab.x + to.x) / 2, (grab.y + to.y) / 2}, MK_LBUTTON);
    PostMouse(h, WM_MOUSEMOVE, to, MK_LBUTTON);
    if (Queue)
        Queue(h);
    else
        PostMouse(h, WM_LBUTTONUP, to);
    POINT c = grab;
    ScreenToClient(h, &c);
    w->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    Pump();
}

// Moves the system's cursor as real input does, so that the window under it
// hears of it.
void MouseTo(POINT p) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, static_cast<DWORD>((p.x * 65536 + w / 2) / w),
                static_cast<DWORD>((p.y * 65536 + h / 2) / h), 0, 0);
}

TEST(ToolWindowCases, FullSizeDropOnAnOccupiedRowGetsARowOfItsOwn) {
    struct Case {
        bool full_size;
        int row, other_row;
    } cases[] = {{false, 0, 0}, {true, 1, 0}};
    for (const Case& c : cases) {
        test::Form f;
        TDock97* top = f.NewDock(dpTop);
        f->Show();
        TSkiffbar* other = f.NewBar(top, "Other");
        test::NewButton(other, "Open");
        TSkiffbar* t = f.NewBar(nullptr, "Dropped");
        test::NewButton(t, "Add");
        t->SetFullSize(c.full_size);
        t->SetFloatingPosition({300, 400});
        t->SetParent(f.f);
        Pump();
        ASSERT_FALSE(t->Docked());
        // Into the middle of row 0, well past its leading edge.
        RECT dr = WindowRect(top);
        Drag(t, {dr.left + 300, dr.top + 4});
        ASSERT_EQ(t->DockedTo(), top) << c.full_size;
        EXPECT_EQ(t->DockRow(), c.row) << c.full_size;
        EXPECT_EQ(other->DockRow(), c.other_row) << c.full_size;
    }
}

TEST(ToolWindowCases, DoubleClickOnAFloatingWindowDocksOnlyWhereItMay) {
    struct Case {
        bool last_dock, default_dock;
        bool docks;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const Case& c : cases) {
        test::Form f;
        TDock97* top = f.NewDock(dpTop);
        TDock97* bottom = f.NewDock(dpBottom);
        f->Show();
        TSkiffbar* t = f.NewBar(c.last_dock ? top : nullptr, "Bar");
        test::NewButton(t, "Open");
        if (c.default_dock) t->SetDefaultDock(bottom);
        t->SetFloatingPosition({300, 300});
        t->SetParent(f.f);
        Pump();
        ASSERT_FALSE(t->Docked());
        EXPECT_EQ(t->LastDock(), c.last_dock ? top : nullptr);
        t->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
        Pump();
        EXPECT_EQ(t->Docked(), c.docks) << c.last_dock << c.default_dock;
        if (c.default_dock) {
            EXPECT_EQ(t->DockedTo(), bottom);
            EXPECT_EQ(t->DockRow(), 0);
        }
        if (c.last_dock) {
            EXPECT_EQ(t->DockedTo(), top);
        }
    }
}

TEST(ToolWindowCases, CtrlDuringTheDragSwitchesDockingAtOnce) {
    // The key comes after the last move: the release finds what the key did.
    struct Case {
        UINT key_message;  // 0 for none
        bool held_at_start;
        bool docks;
    } cases[] = {{0, false, true}, {WM_KEYDOWN, false, false}, {WM_KEYUP, true, true}, {0, true, false}};
    for (const Case& c : cases) {
        test::Form f;
        TDock97* top = f.NewDock(dpTop);
        TDock97* bottom = f.NewDock(dpBottom);
        f->Show();
        TSkiffbar* t = f.NewBar(top, "Bar");
        test::NewButton(t, "Open");
        Pump();
        BYTE keys[256];
        GetKeyboardState(keys);
        keys[VK_CONTROL] = c.held_at_start ? 0x80 : 0;
        SetKeyboardState(keys);
        RECT fr = WindowRect(f.f), bd = WindowRect(bottom);
        const POINT over{(fr.left + fr.right) / 2, bd.top - 2};
        Drag(t, over, [&](HWND h) {
            if (c.key_message) PostMessageA(h, c.key_message, VK_CONTROL, 0);
            PostMouse(h, WM_LBUTTONUP, over);
        });
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
        EXPECT_EQ(t->DockedTo() == bottom, c.docks) << c.key_message << c.held_at_start;
        EXPECT_EQ(t->Docked(), c.docks) << c.key_message << c.held_at_start;
    }
}

TEST(ToolWindowCases, AWindowThatCannotFloatShowsTheNoEntryCursorAwayFromDocks) {
    test::Scene s;
    s.bar->SetDockMode(dmCannotFloat);
    HCURSOR no = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_NO));
    HCURSOR seen = nullptr;
    const POINT away{400, 350};
    Drag(s.bar, away, [&](HWND h) {
        // Looked at from inside the loop, which dispatches the timer.
        test::WhenReady([&] { return GetCursor() == no; },
                        [&seen, h, away] {
                            seen = GetCursor();
                            PostMouse(h, WM_LBUTTONUP, away);
                        });
    });
    EXPECT_EQ(seen, no);
    EXPECT_EQ(s.bar->DockedTo(), s.dock);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(ToolWindowCases, InactiveCaptionOnlyWithoutHideWhenInactive) {
    struct Case {
        bool hide_when_inactive;
        bool visible, inactive_caption;
    } cases[] = {{false, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        test::Scene s;
        s.bar->SetHideWhenInactive(c.hide_when_inactive);
        s.bar->SetFloatingPosition({300, 300});
        s.bar->SetDockedTo(nullptr);
        SetForegroundWindow(s->Handle());
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(s.bar->Handle()) && !s.bar->InactiveCaption(); }));
        {
            test::OtherProgramWindow other;
            SetForegroundWindow(other.Handle());
            EXPECT_TRUE(PumpUntil([&] {
                return IsWindowVisible(s.bar->Handle()) == c.visible && s.bar->InactiveCaption() == c.inactive_caption;
            })) << c.hide_when_inactive;
        }
        SetForegroundWindow(s->Handle());
        EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(s.bar->Handle()) && !s.bar->InactiveCaption(); }))
            << c.hide_when_inactive;
    }
}

TEST(ToolWindowCases, CloseButtonTrackedWithRealInput) {
    struct Case {
        bool leave, come_back;
        bool closes;
    } cases[] = {{false, false, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases) {
        test::Scene s;
        s.bar->SetFloatingPosition({300, 300});
        s.bar->SetDockedTo(nullptr);
        SetForegroundWindow(s->Handle());
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(s.bar->Handle()) != FALSE; }));
        int closes = 0, presses = 0;
        s.bar->OnClose = [&](TObject*) { ++closes; };
        // The tracking loop runs inside the press's message: once the press
        // was seen and handled, the loop is over.
        TSkiffbar* bar = s.bar;
        bar->WindowProc = [&, bar](TMessage& m) {
            if (m.Msg == WM_NCLBUTTONDOWN) ++presses;
            static_cast<TControl*>(bar)->WndProc(m);  // the bar's own, through the public door
        };
        RECT wr = WindowRect(s.bar);
        // The close button: a square at the right of the caption.
        const int f = GetSystemMetrics(SM_CXDLGFRAME), fy = GetSystemMetrics(SM_CYDLGFRAME);
        const int side = GetSystemMetrics(SM_CYSMCAPTION) - 1;
        const POINT on{wr.right - f - side / 2 - 1, wr.top + fy + side / 2};
        ASSERT_EQ(SendMessageA(s.bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(on.x, on.y)), HTCLOSE);
        const POINT off{on.x - 60, on.y + 80};
        MouseTo(on);
        Pump();
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        if (c.leave) MouseTo(off);
        if (c.come_back) MouseTo(on);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return presses == 1 && GetCapture() == nullptr; })) << c.leave << c.come_back;
        Pump();
        EXPECT_EQ(closes, c.closes ? 1 : 0) << c.leave << c.come_back;
        EXPECT_EQ(IsWindowVisible(s.bar->Handle()) == FALSE, c.closes) << c.leave << c.come_back;
        EXPECT_EQ(GetCapture(), nullptr);
        SetCursorPos(1270, 1010);
    }
}

TEST(ToolWindowCases, DockedCloseButtonIsHitOnlyWhereTheDockAllowsDragging) {
    struct Case {
        TDockPosition dock;
        bool close_when_docked, allow_drag;
        LRESULT hit;
    } cases[] = {
        {dpTop, true, true, HTCLOSE},     {dpLeft, true, true, HTCLOSE}, {dpTop, false, true, HTCLIENT},
        {dpTop, true, false, HTCLIENT},
    };
    for (const Case& c : cases) {
        test::Scene s(c.dock);
        s.bar->SetCloseButtonWhenDocked(c.close_when_docked);
        s.dock->SetAllowDrag(c.allow_drag);
        Pump();
        // The button's square in window coordinates: x 3, y 2 on a
        // horizontal dock; at the right end of the handle on a vertical one.
        RECT wr = WindowRect(s.bar);
        const bool vertical = c.dock == dpLeft || c.dock == dpRight;
        const int side = 14 - 3;
        POINT at = vertical ? POINT{wr.left + s.bar->ClientWidth() + 2 - side / 2 - 1, wr.top + 3 + side / 2}
                            : POINT{wr.left + 3 + side / 2, wr.top + 2 + side / 2};
        EXPECT_EQ(SendMessageA(s.bar->Handle(), WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), c.hit)
            << c.dock << c.close_when_docked << c.allow_drag;
    }
}

TEST(ToolWindowCases, FloatingAWindowOfNoFormIsRefused) {
    auto* t = new TSkiffbar(nullptr);
    t->SetName("Lonely");
    try {
        t->SetDockedTo(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "Control 'Lonely' has no parent window");
    }
    delete t;
}

TEST(ToolWindowCases, APressOnASeparatorDragsTheBar) {
    test::Scene s;
    auto* sep = new TToolbarSep97(s.bar);
    sep->SetParent(s.bar);
    test::NewButton(s.bar, "Add");
    Pump();
    ASSERT_TRUE(s.bar->Docked());
    HWND h = s.bar->Handle();
    const TPoint onSep = sep->ClientToScreen({sep->Width() / 2, sep->Height() / 2});
    const POINT to{400, 350};
    PostMouse(h, WM_MOUSEMOVE, to, MK_LBUTTON);
    PostMouse(h, WM_LBUTTONUP, to);
    POINT c{onSep.X, onSep.Y};
    ScreenToClient(h, &c);
    // Through the bar's window, which hands it to the separator under it.
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    Pump();
    EXPECT_FALSE(s.bar->Docked());
}

}  // namespace
}  // namespace bramble
