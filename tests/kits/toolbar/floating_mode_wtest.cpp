// Floating tool windows under Wine: whose window owns them, when they stay
// above every other window, and what a click on them does to activation.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kits/toolbar/scene.h"
#include "ui/mdi.h"

namespace bramble {
namespace {

using test::Pump;

struct Floater : test::Scene {
    Floater() {
        bar->SetFloatingPosition({300, 300});
        Pump();
        bar->ToggleDocked();
        Pump();
    }
    bool Topmost() const { return (GetWindowLongA(bar->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
};

TEST(ToolbarFloatingMode, OwnerAndTopmostFollowTheModeAndTheEnabledState) {
    for (TToolWindowFloatingMode mode : {fmOnTopOfParentForm, fmOnTopOfAllForms}) {
        const bool all = mode == fmOnTopOfAllForms;
        SCOPED_TRACE(all ? "all forms" : "parent form");
        Floater t;
        t.bar->SetFloatingMode(mode);
        Pump();
        ASSERT_FALSE(t.bar->Docked());
        ASSERT_TRUE(IsWindowVisible(t.bar->Handle()));
        EXPECT_EQ(GetWindow(t.bar->Handle(), GW_OWNER), all ? Application->Handle() : t.f->Handle());
        EXPECT_EQ(t.Topmost(), all);
        // A modal dialog disables the window: it must not stay above it.
        EnableWindow(t.bar->Handle(), FALSE);
        EXPECT_FALSE(t.Topmost());
        EnableWindow(t.bar->Handle(), TRUE);
        EXPECT_EQ(t.Topmost(), all);
    }
}

TEST(ToolbarFloatingMode, ClickOnTheFloatingWindowActivatesItsForm) {
    for (bool activateParent : {true, false}) {
        SCOPED_TRACE(activateParent ? "ActivateParent" : "not ActivateParent");
        Floater t;
        t.bar->SetActivateParent(activateParent);
        test::Form other("Other");
        other->SetBounds(700, 100, 200, 200);
        other->Show();
        SetActiveWindow(other->Handle());
        Pump();
        ASSERT_EQ(GetActiveWindow(), other->Handle());
        const LRESULT r = SendMessageA(t.bar->Handle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(t.f->Handle()),
                                       MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        EXPECT_EQ(r, MA_NOACTIVATE);
        EXPECT_EQ(GetActiveWindow(), activateParent ? t.f->Handle() : other->Handle());
    }
}

// Over a document, a click on the bar activates the frame and brings the
// bar's own document to the top.
TEST(ToolbarFloatingMode, ClickOnABarOverADocumentActivatesTheFrameAndRaisesTheDocument) {
    auto* frame = new TMDIFrameForm(nullptr);
    frame->AfterConstruction();
    frame->SetBounds(100, 100, 640, 420);
    frame->Show();
    auto* mine = new TMDIChildForm(nullptr, frame);
    mine->AfterConstruction();
    mine->Show();
    auto* other = new TMDIChildForm(nullptr, frame);
    other->AfterConstruction();
    other->Show();
    {
        test::Form doc(mine);
        TSkiffbar* bar = doc.NewBar(nullptr, "Bar");
        test::NewButton(bar, "Open");
        bar->SetFloatingPosition({300, 300});
        bar->SetParent(mine);
        ASSERT_TRUE(test::PumpUntil([&] { return bar->HandleAllocated() && IsWindowVisible(bar->Handle()); }));
        test::Form elsewhere("Elsewhere");
        elsewhere->SetBounds(800, 100, 200, 200);
        elsewhere->Show();
        SetActiveWindow(elsewhere->Handle());
        ASSERT_TRUE(test::PumpUntil([&] { return frame->ActiveMDIChild() == other; }));
        SendMessageA(bar->Handle(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->Handle()),
                     MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        EXPECT_EQ(GetActiveWindow(), frame->Handle());
        EXPECT_TRUE(test::PumpUntil([&] { return frame->ActiveMDIChild() == mine; }));
    }
    TCustomForm::Free(other);
    TCustomForm::Free(frame);
    Pump();
}

// True when A lies above B in the z-order of the desktop's windows.
bool Above(HWND A, HWND B) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == A) return true;
        if (w == B) return false;
    }
    return false;
}

// Where the platform raises an activated form above the windows it owns
// (Wine does, and shows only what reaches the top of the order), the bar
// would be lost behind its form: it must stay above it, on the screen too.
TEST(ToolbarFloatingMode, AFloatingWindowStaysAboveItsFormWhenTheFormIsActivated) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how == 0 ? "click on the form" : how == 1 ? "SetActiveWindow" : "SetForegroundWindow");
        Floater t;
        // The form in a colour of its own: the screen tells which is on top.
        t.f->SetColor(clFuchsia);
        t.f->Invalidate();
        test::Form other("Other");
        other->SetBounds(800, 100, 200, 200);
        other->Show();
        ASSERT_TRUE(test::PumpUntil([&] { return IsWindowVisible(t.bar->Handle()) != FALSE; }));
        POINT inBar{3, 3};
        ClientToScreen(t.bar->Handle(), &inBar);
        ASSERT_EQ(test::ScreenPixelWhen(inBar.x, inBar.y, face), face);
        SetForegroundWindow(other->Handle());
        SetActiveWindow(other->Handle());
        ASSERT_TRUE(test::PumpUntil([&] { return GetActiveWindow() == other->Handle(); }));
        if (how == 0) {
            RECT r;
            GetWindowRect(t.f->Handle(), &r);
            test::ClickAt({r.left + 60, r.bottom - 40});
        } else if (how == 1) {
            SetActiveWindow(t.f->Handle());
        } else {
            SetForegroundWindow(t.f->Handle());
        }
        ASSERT_TRUE(test::PumpUntil([&] { return GetActiveWindow() == t.f->Handle(); }));
        EXPECT_TRUE(test::PumpUntil([&] { return Above(t.bar->Handle(), t.f->Handle()); }, 1000));
        EXPECT_TRUE(IsWindowVisible(t.bar->Handle()));
        // The form painted where the bar lies would show through.
        t.f->Update();
        EXPECT_EQ(test::ScreenPixelWhen(inBar.x, inBar.y, face, 2000), face);
    }
}

}  // namespace
}  // namespace bramble
