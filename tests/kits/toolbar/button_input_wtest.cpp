// The toolbar button under real input: the mouse through the system's own
// input queue (mouse_event), so that the double-click timing and capture are
// the system's, and the dialog keys through the form.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "kits/toolbar/scene.h"
#include "ui/menus.h"

namespace bramble {
namespace {

using test::Pump;
using test::PumpUntil;

POINT ScreenCentre(TControl* c) {
    const TPoint p = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    return {p.X, p.Y};
}

TEST(ToolbarButtonInput, DoubleClickFiresOnlyOnADownButton) {
    struct Case {
        int group;
        bool allow_all_up, start_down;
        int dblclicks;  // the second press finds the button down or not
    } cases[] = {
        {0, false, false, 0},  // never down
        {1, false, true, 1},   // stays down
        {1, true, false, 1},   // the first click puts it down
        {1, true, true, 0},    // the first click raises it
    };
    for (const Case& c : cases) {
        test::Scene s;
        SetForegroundWindow(s->Handle());
        TToolbarButton97* b = s.button;
        b->SetGroupIndex(c.group);
        b->SetAllowAllUp(c.allow_all_up);
        b->SetDown(c.start_down);
        int clicks = 0, dbl = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        b->OnDblClick = [&](TObject*) { ++dbl; };
        test::ClickAt(ScreenCentre(b), 2);
        // Each release clicks, the one after the double-click too.
        EXPECT_TRUE(PumpUntil([&] { return clicks == 2; })) << c.group << c.start_down << " clicks " << clicks;
        Pump();
        EXPECT_EQ(dbl, c.dblclicks) << c.group << c.allow_all_up << c.start_down;
        SetCursorPos(1270, 1010);
    }
}

// A menu that notes where, how aligned and for whom it opens, and opens
// nothing.
class TRecordingMenu : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    std::vector<TPoint> opened;
    std::vector<TPopupAlignment> aligned;
    std::vector<TTrackButton> tracked;
    void Popup(int X, int Y) override {
        opened.push_back({X, Y});
        aligned.push_back(Alignment());
        tracked.push_back(TrackButton());
    }
};

TEST(ToolbarButtonInput, ComboPartsAndTheMenuPointByDock) {
    enum Where { kMain, kArrow };
    struct Case {
        TDockPosition dock;
        bool combo;
        Where press;
        int clicks, menus;
        bool toggled;
        bool right_aligned;
        int at_x, at_y;  // the menu point in the button's client coordinates, W and H as -1, -2
        bool new_style = true;  // the menu tracks the left button only with new-style controls
    } cases[] = {
        {dpTop, true, kMain, 1, 0, true, false, 0, 0},     // the main part clicks and toggles
        {dpTop, true, kArrow, 0, 1, false, false, 0, -2},  // the arrow opens the menu below
        {dpTop, false, kMain, 1, 1, false, false, 0, -2},  // a whole drop-down clicks first
        {dpLeft, false, kMain, 1, 1, false, false, -1, 0},  // beside it, to the right
        {dpRight, false, kMain, 1, 1, false, true, 0, 0},   // beside it, to the left, right-aligned
        {dpTop, false, kMain, 1, 1, false, false, 0, -2, false},
    };
    for (const Case& c : cases) {
        NewStyleControls = c.new_style;
        test::Scene s(c.dock);
        TToolbarButton97* b = s.button;
        auto* menu = new TRecordingMenu(s.f);
        menu->SetAlignment(paLeft);
        b->SetDropdownMenu(menu);
        b->SetDropdownCombo(c.combo);
        b->SetGroupIndex(1);
        b->SetAllowAllUp(true);
        int clicks = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        const int x = c.press == kArrow ? b->Width() - 3 : 3;
        b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
        Pump();
        EXPECT_EQ(clicks, c.clicks) << c.dock << c.combo << c.press;
        ASSERT_EQ(static_cast<int>(menu->opened.size()), c.menus) << c.dock << c.combo << c.press;
        EXPECT_EQ(b->Down(), c.toggled) << c.dock << c.combo << c.press;
        if (c.menus) {
            const TPoint want = b->ClientToScreen(
                {c.at_x == -1 ? b->Width() : c.at_x, c.at_y == -2 ? b->Height() : c.at_y});
            EXPECT_EQ(menu->opened[0], want) << c.dock << c.combo << c.press;
            EXPECT_EQ(menu->aligned[0], c.right_aligned ? paRight : paLeft) << c.dock;
            EXPECT_EQ(menu->Alignment(), paLeft) << c.dock;  // restored afterwards
            EXPECT_EQ(menu->PopupComponent(), b);
            EXPECT_EQ(menu->tracked[0], c.new_style ? tbLeftButton : tbRightButton) << c.new_style;
            EXPECT_EQ(menu->TrackButton(), tbRightButton);  // restored afterwards
        }
        NewStyleControls = true;
    }
}

TEST(ToolbarButtonInput, DialogKeysAndModalResult) {
    enum Key { kAccel, kEnter, kEscape };
    struct Case {
        Key key;
        bool is_default, is_cancel;
        TButtonDisplayMode mode;
        bool enabled;
        int clicks;
    } cases[] = {
        {kAccel, false, false, dmBoth, true, 1},
        {kAccel, false, false, dmGlyphOnly, true, 0},  // no caption shown, no accelerator
        {kAccel, false, false, dmBoth, false, 0},
        {kEnter, true, false, dmBoth, true, 1},
        {kEnter, false, false, dmBoth, true, 0},
        {kEnter, true, false, dmBoth, false, 0},
        {kEscape, false, true, dmGlyphOnly, true, 1},
        {kEscape, true, false, dmBoth, true, 0},
    };
    for (const Case& c : cases) {
        test::Scene s;
        TToolbarButton97* b = s.button;
        b->SetCaption("&Open");
        b->SetDefault(c.is_default);
        b->SetCancel(c.is_cancel);
        b->SetDisplayMode(c.mode);
        b->SetEnabled(c.enabled);
        b->SetModalResult(mrYes);
        s->SetModalResult(mrNone);
        int clicks = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        LRESULT r = 0;
        if (c.key == kAccel)
            r = b->Perform(CM_DIALOGCHAR, 'o');
        else
            r = b->Perform(CM_DIALOGKEY, c.key == kEnter ? VK_RETURN : VK_ESCAPE);
        EXPECT_EQ(clicks, c.clicks) << c.key << c.is_default << c.is_cancel << c.mode << c.enabled;
        EXPECT_EQ(r, c.clicks) << "consumed only when it clicks";
        EXPECT_EQ(s->ModalResult(), c.clicks ? mrYes : mrNone) << c.key;
        s->SetModalResult(mrNone);
    }
}

}  // namespace
}  // namespace bramble
