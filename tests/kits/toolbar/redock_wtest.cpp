// A toolbar floated and docked again under Wine: it must come back as a
// plain child of its dock, so that the form is activated and keeps the
// keyboard as before.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kits/toolbar/scene.h"
#include "ui/stdctrls.h"

namespace bramble {
namespace {

using test::Pump;

// Posts rather than sends, so the message waits in the queue; the screen point is turned into
// Wnd's client coordinates first, as mouse messages carry client positions.
void PostMouse(HWND wnd, UINT msg, POINT screen, WPARAM keys = 0) {
    ScreenToClient(wnd, &screen);
    PostMessageA(wnd, msg, keys, MAKELPARAM(screen.x, screen.y));
}

// Drags a bar by its grip to a screen point, as the user does.
void Drag(TCustomToolWindow97* w, POINT to) {
    HWND h = w->Handle();
    RECT r{};
    GetWindowRect(h, &r);
    // Grabs 4 pixels in from the window's top-left corner, on the grip. With the window at (100,
    // 50) and the target (400, 350), the grab is (104, 54) and the middle move goes to (252, 202).
    POINT grab{r.left + 4, r.top + 4};
    // The moves and the release are queued before the press, because the press starts the drag
    // loop that reads them.
    PostMouse(h, WM_MOUSEMOVE, {(grab.x + to.x) / 2, (grab.y + to.y) / 2}, MK_LBUTTON);
    PostMouse(h, WM_MOUSEMOVE, to, MK_LBUTTON);
    PostMouse(h, WM_LBUTTONUP, to);
    ScreenToClient(h, &grab);
    w->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    Pump();
}

TEST(ToolbarRedock, FloatedAndDockedAgainTheFormTakesActivationAndKeys) {
    for (TDockPosition pos : {dpTop, dpBottom}) {
        SCOPED_TRACE(pos == dpTop ? "top" : "bottom");
        test::Form f;
        TDock97* dock = f.NewDock(pos);
        auto* edit = new TEdit(f.f);
        edit->SetBounds(200, 200, 120, 24);
        edit->SetParent(f.f);
        f->Show();
        TSkiffbar* t = f.NewBar(dock, "Toolbar");
        for (const char* c : {"New", "Open"}) test::NewButton(t, c);
        Pump();
        SetCursorPos(1270, 1010);
        Drag(t, {400, 350});
        ASSERT_FALSE(t->Docked());
        // The user clicks into the floating bar, then drags it home.
        SetActiveWindow(t->Handle());
        Pump();
        RECT dr{};
        GetWindowRect(dock->Handle(), &dr);
        RECT fr{};
        GetWindowRect(f->Handle(), &fr);
        // Top dock: 10 pixels above its top edge, 200 in from its left. Bottom dock: the form's
        // horizontal middle, 2 pixels above the dock's top edge.
        POINT home = pos == dpTop ? POINT{dr.left + 200, dr.top - 10} : POINT{(fr.left + fr.right) / 2, dr.top - 2};
        Drag(t, home);
        ASSERT_EQ(t->DockedTo(), dock);
        const HWND h = t->Handle();
        // A bar docked again must be a child window, with neither the popup nor the tool-window
        // style, parented to the dock's own handle.
        const LONG style = GetWindowLongA(h, GWL_STYLE), ex = GetWindowLongA(h, GWL_EXSTYLE);
        EXPECT_TRUE(style & WS_CHILD);
        EXPECT_FALSE(style & WS_POPUP);
        EXPECT_FALSE(ex & WS_EX_TOOLWINDOW);
        EXPECT_EQ(GetParent(h), dock->Handle());
        // The form is active again and its edit has the keyboard.
        SetForegroundWindow(f->Handle());
        SetActiveWindow(f->Handle());
        edit->SetFocus();
        // The wait's result is not asserted; the two checks below report it if the wait ran out.
        test::PumpUntil([&] { return GetActiveWindow() == f->Handle() && GetFocus() == edit->Handle(); });
        EXPECT_EQ(GetActiveWindow(), f->Handle());
        EXPECT_EQ(GetFocus(), edit->Handle());
    }
}

TEST(ToolbarRedock, ParentChangeEventsComeInOrderWithOneMoveAtTheEnd) {
    test::Scene s;
    TSkiffbar* t = s.bar;
    t->SetFloatingPosition({300, 300});
    Pump();
    std::vector<std::string> ev;
    // Each handler appends its own label; ev is captured by reference and n by value, so the label
    // outlives the call to note.
    auto note = [&](const char* n) { return [&ev, n](TObject*) { ev.push_back(n); }; };
    t->OnDockChanging = note("changing");
    t->OnRecreating = note("recreating");
    t->OnRecreated = note("recreated");
    t->OnDockChanged = note("changed");
    t->OnMove = note("move");
    // Set by the hidden event: true when the bar then had no handle, was not visible or was
    // already docked.
    bool hiddenThen = false;
    t->OnDockChangingEx = [&](TObject*, TDock97* to) { ev.push_back(to ? "ex dock" : "ex float"); };
    t->OnDockChangingHidden = [&](TObject*, TDock97* to) {
        ev.push_back(to ? "hidden dock" : "hidden float");
        hiddenThen = !t->HandleAllocated() || !IsWindowVisible(t->Handle()) || t->Docked();
    };
    struct Case {
        const char* name;
        std::vector<std::string> want;
    } cases[] = {
        {"to floating", {"changing", "ex float", "recreating", "hidden float", "move", "recreated", "changed"}},
        {"to the dock", {"changing", "ex dock", "recreating", "hidden dock", "move", "recreated", "changed"}},
    };
    // Both cases use the same bar in turn: it starts docked, the first toggle floats it and the
    // second docks it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ev.clear();
        t->ToggleDocked();
        Pump();
        // Exactly one move is expected, between the hidden event and "recreated".
        EXPECT_EQ(ev, c.want);
        EXPECT_TRUE(hiddenThen);
    }
}

}  // namespace
}  // namespace bramble
