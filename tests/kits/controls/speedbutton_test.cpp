/*
 * Tests TVqSpeedButton through its properties, messages sent to it with Perform, real mouse input,
 * and pixels read from grabs of the form. Each test builds its buttons on a FormHolder form with
 * NewButton and checks state, counts of handler calls or screen colours. Strip builds glyph
 * bitmaps with a fuchsia ground, which the action test uses as the mask colour. TRecordingMenu
 * stands in for the drop-down menu, so the test sees where it would open without a real popup.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "controls_support.h"
#include "kits/controls/speedbutton.h"
#include "ui/actions.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

TVqSpeedButton* NewButton(TWinControl* parent, int x, int y) {
    auto* b = new TVqSpeedButton(parent);
    b->SetBounds(x, y, b->Width(), b->Height());
    b->SetParent(parent);
    return b;
}

// Client point (5, 5) lies inside the default 25-pixel button, so a Release there counts as a
// release over the button.
void Press(TControl* c, int x = 5, int y = 5) { c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
void Release(TControl* c, int x = 5, int y = 5) { c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

// A strip of N square images of Size pixels, image i filled with Colors[i].
std::unique_ptr<TBitmap> Strip(int n, int size, std::vector<TColor> colors = {}) {
    // Fuchsia fills the strip, then each coloured square is inset by 2 pixels: n=2, size=16 gives
    // Rect(2,2,14,14) and Rect(18,2,30,14). Colours past n are ignored, and images without a
    // colour stay fuchsia.
    auto b = std::make_unique<TBitmap>(n * size, size);
    b->Canvas().Brush().SetColor(clFuchsia);
    b->Canvas().FillRect(Rect(0, 0, n * size, size));
    for (int i = 0; i < n && i < static_cast<int>(colors.size()); ++i) {
        b->Canvas().Brush().SetColor(colors[static_cast<size_t>(i)]);
        b->Canvas().FillRect(Rect(i * size + 2, 2, i * size + size - 2, size - 2));
    }
    return b;
}

TEST(VqSpeedButton, DefaultsAndGlyphCountFromTheStrip) {
    test::FormHolder form;
    // ButtonCount counts every live button, so the test compares against the count taken before,
    // not a fixed number.
    const int live = TVqSpeedButton::ButtonCount();
    TVqSpeedButton* b = NewButton(form.f, 0, 0);
    EXPECT_EQ(TVqSpeedButton::ButtonCount(), live + 1);
    EXPECT_EQ(b->Width(), 25);
    EXPECT_EQ(b->Height(), 25);
    EXPECT_EQ(b->Layout(), blGlyphTop);
    EXPECT_EQ(b->Margin(), -1);
    EXPECT_EQ(b->Spacing(), 1);
    EXPECT_EQ(b->InitPause(), 500);
    EXPECT_EQ(b->RepeatInterval(), 100);
    EXPECT_TRUE(b->GrayedInactive());
    EXPECT_TRUE(b->MarkDropDown());
    EXPECT_TRUE(b->ShowHint());
    EXPECT_FALSE(b->ParentShowHint());
    EXPECT_EQ(b->GroupIndex(), 0);
    EXPECT_EQ(b->NumGlyphs(), 1);

    struct Case {
        int w, h, glyphs;
    } cases[] = {{64, 16, 4}, {16, 16, 1}, {80, 16, 5}, {96, 16, 5}, {160, 16, 5}};
    for (const Case& c : cases) {
        TBitmap strip(c.w, c.h);
        b->SetGlyph(&strip);
        EXPECT_EQ(b->NumGlyphs(), c.glyphs) << c.w << "x" << c.h;
    }
    // A picture that is no strip keeps the count it has.
    b->SetNumGlyphs(2);
    TBitmap odd(20, 16);
    b->SetGlyph(&odd);
    EXPECT_EQ(b->NumGlyphs(), 2);
    // Set counts are expected to be clamped to 1..5: 9 becomes 5, 0 becomes 1.
    b->SetNumGlyphs(9);
    EXPECT_EQ(b->NumGlyphs(), 5);
    b->SetNumGlyphs(0);
    EXPECT_EQ(b->NumGlyphs(), 1);
    // Empty and flat pictures paint without dividing by zero.
    for (TBitmap* g : {new TBitmap(), new TBitmap(16, 0), new TBitmap(0, 16)}) {
        b->SetGlyph(g);
        // Each bitmap is deleted right after SetGlyph while the button still repaints, so the test
        // relies on the button keeping its own picture.
        delete g;
        form->Show();
        b->Repaint();
    }
    delete b;
    EXPECT_EQ(TVqSpeedButton::ButtonCount(), live);
}

TEST(VqSpeedButton, GroupsKeepOneDown) {
    test::FormHolder form;
    form->Show();
    TVqSpeedButton* lone = NewButton(form.f, 0, 0);
    int clicks = 0;
    lone->OnClick = [&](TObject*) { ++clicks; };
    // With group index 0 the button cannot stay down; a press shows bsDown only until the release,
    // which clicks once.
    lone->SetDown(true);
    EXPECT_FALSE(lone->Down());
    Press(lone);
    EXPECT_EQ(lone->State(), bsDown);
    Release(lone);
    EXPECT_FALSE(lone->Down());
    EXPECT_EQ(lone->State(), bsUp);
    EXPECT_EQ(clicks, 1);

    // Every control of the parent hears of a button going down.
    TPaintBox* spy = new TPaintBox(form.f);
    spy->SetParent(form.f);
    std::vector<WPARAM> heard;
    // Records the WParam of message 0xB051 reaching a sibling, then hands every message on to the
    // paint box's own WndProc so it keeps working.
    spy->WindowProc = [&](TMessage& m) {
        if (m.Msg == 0xB051) heard.push_back(m.WParam);
        spy->WndProc(m);
    };
    TVqSpeedButton* g[3];
    for (int i = 0; i < 3; ++i) {
        g[i] = NewButton(form.f, 30 * (i + 1), 0);
        g[i]->SetGroupIndex(1);
    }
    g[0]->SetDown(true);
    EXPECT_EQ(g[0]->State(), bsExclusive);
    // Exactly one notice, with WParam 1, is expected for the one SetDown; giving the buttons their
    // group index sends none.
    EXPECT_EQ(heard, std::vector<WPARAM>{1});
    Press(g[1]);
    Release(g[1]);
    EXPECT_FALSE(g[0]->Down());
    EXPECT_TRUE(g[1]->Down());
    EXPECT_FALSE(g[2]->Down());
    // The down button cannot be raised while the group allows no all-up...
    Press(g[1]);
    Release(g[1]);
    EXPECT_TRUE(g[1]->Down());
    EXPECT_EQ(g[1]->State(), bsExclusive);
    g[1]->SetDown(false);
    EXPECT_TRUE(g[1]->Down());
    // ...and a release outside the button leaves it as it was.
    Press(g[2]);
    // (100, 100) is far outside the 25-pixel g[2], so this release is no click.
    Release(g[2], 100, 100);
    EXPECT_TRUE(g[1]->Down());
    EXPECT_FALSE(g[2]->Down());
    // AllowAllUp set on one button holds for the group.
    g[2]->SetAllowAllUp(true);
    EXPECT_TRUE(g[1]->AllowAllUp());
    Press(g[1]);
    Release(g[1]);
    EXPECT_FALSE(g[1]->Down());
    // All four buttons, the lone one included, are expected up.
    for (auto* b : g) EXPECT_EQ(b->State(), bsUp);
}

TEST(VqSpeedButton, RepeatsWhileHeldAfterThePause) {
    test::FormHolder form;
    form->Show();
    TVqSpeedButton* b = NewButton(form.f, 10, 10);
    // The test calls OnTimer by hand instead of waiting for real ticks.
    b->SetAllowTimer(true);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    for (bool release_inside : {true, false}) {
        clicks = 0;
        Press(b);
        TTimer* t = b->RepeatTimer();
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->Enabled());
        // The first interval is the InitPause default of 500; after the first tick it becomes the
        // RepeatInterval of 100.
        EXPECT_EQ(t->Interval(), 500u);
        t->OnTimer(t);  // the first tick, after the pause
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(t->Interval(), 100u);
        t->OnTimer(t);
        EXPECT_EQ(clicks, 2);
        if (release_inside)
            Release(b);
        else
            Release(b, -20, 5);
        // Releasing inside adds the normal click to the two repeats (3); releasing at (-20, 5),
        // left of the button, adds none (2). Both stop the timer.
        EXPECT_EQ(clicks, release_inside ? 3 : 2);
        EXPECT_FALSE(t->Enabled());
    }
}

TEST(VqSpeedButton, DoubleClickFiresOnlyOnADownButton) {
    struct Case {
        int group;
        bool allow_all_up, start_down;
        int dblclicks;  // the second press finds the button down or not
    } cases[] = {
        {0, false, false, 0},
        {1, false, true, 1},
        {1, true, false, 1},
        {1, true, true, 0},
    };
    // Group 1 without AllowAllUp, starting down: the first click leaves it down, so the second
    // press finds it down (1). Group 1 with AllowAllUp, starting up: the first click puts it down
    // (1). Starting down: the first click raises it (0). Group 0 never stays down (0).
    for (const Case& c : cases) {
        test::FormHolder form;
        form->SetBounds(100, 100, 200, 120);
        form->Show();
        // ClickAt sends real mouse input, so the form must be on screen and in front for the
        // clicks to reach the button.
        SetForegroundWindow(form->Handle());
        TVqSpeedButton* b = NewButton(form.f, 10, 10);
        b->SetGroupIndex(c.group);
        b->SetAllowAllUp(c.allow_all_up);
        b->SetDown(c.start_down);
        int clicks = 0, dbl = 0;
        b->OnClick = [&](TObject*) { ++clicks; };
        b->OnDblClick = [&](TObject*) { ++dbl; };
        const TPoint centre = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
        test::ClickAt({centre.X, centre.Y}, 2);
        // Both clicks must arrive before the double-click count is read; the extra Pump lets a
        // pending double-click through.
        EXPECT_TRUE(test::PumpUntil([&] { return clicks == 2; })) << c.group << c.start_down << " clicks " << clicks;
        Pump();
        EXPECT_EQ(dbl, c.dblclicks) << c.group << c.allow_all_up << c.start_down;
        // Moves the pointer away so the next case does not start with the mouse over a button.
        SetCursorPos(1270, 1010);
    }
}

// A menu that records where it opens and stands in for the user's click
// that closes it: a press on the button, queued while the menu is open.
class TRecordingMenu : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    std::vector<TPoint> opened;
    HWND click_into = nullptr;
    LPARAM click_at = 0;
    // Records the point and returns at once, with no menu shown. The press it posts is handled
    // only once the queue is pumped, after Popup has returned.
    void Popup(int X, int Y) override {
        opened.push_back({X, Y});
        if (click_into) PostMessageA(click_into, WM_LBUTTONDOWN, MK_LBUTTON, click_at);
    }
};

TEST(VqSpeedButton, DropDownMenuOpensBelowAndTheClosingClickDoesNotReopenIt) {
    test::FormHolder form;
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    TVqSpeedButton* b = NewButton(form.f, 40, 30);
    b->SetWidth(50);
    auto* menu = new TRecordingMenu(form.f);
    b->SetDropDownMenu(menu);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    menu->click_into = form->Handle();
    // Form point (45, 35) falls inside the button at (40, 30), so the closing click lands on the
    // button itself.
    menu->click_at = MAKELPARAM(45, 35);

    Press(b);
    ASSERT_EQ(menu->opened.size(), 1u);
    // By default the menu opens at client (-1, 25): one pixel left of the button and just under
    // its 25-pixel height.
    EXPECT_EQ(menu->opened[0], b->ClientToScreen({-1, 25}));
    EXPECT_EQ(menu->PopupComponent(), b);
    Pump();
    // Once the queued press on the button has been handled, the menu must not open again and no
    // click may be counted.
    EXPECT_EQ(menu->opened.size(), 1u);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b->State(), bsUp);

    struct Case {
        TVqDropDownMenuPos pos;
        TPopupAlignment align;
        TPoint at;
    } cases[] = {{dmpBottom, paRight, {51, 25}}, {dmpBottom, paCenter, {25, 25}}, {dmpRight, paLeft, {50, -1}},
                 {dmpRight, paRight, {-1, -1}},  {dmpRight, paCenter, {25, 25}}};
    for (const Case& c : cases) {
        b->SetMenuPosition(c.pos);
        menu->SetAlignment(c.align);
        EXPECT_EQ(b->DropDownPoint(), c.at) << int(c.pos) << "/" << int(c.align);
    }
    b->SetDropDownMenu(nullptr);
    // Without a menu, DropDownPoint is expected to be (0, 0).
    EXPECT_EQ(b->DropDownPoint(), (TPoint{0, 0}));
}

TEST(VqSpeedButton, ClicksReachTheFormAndAccelerators) {
    test::FormHolder form;
    form->Show();
    TVqSpeedButton* b = NewButton(form.f, 10, 10);
    b->SetCaption("&Go");
    b->SetModalResult(mrOk);
    form->SetModalResult(mrNone);
    Press(b);
    Release(b);
    // The button's ModalResult is expected to reach its form on a click.
    EXPECT_EQ(form->ModalResult(), mrOk);

    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    // Lowercase 'g' matches the accelerator of "&Go"; a result of 1 marks the character as
    // handled.
    EXPECT_EQ(form->Perform(CM_DIALOGCHAR, 'g'), 1);
    EXPECT_EQ(clicks, 1);
    b->SetEnabled(false);
    form->Perform(CM_DIALOGCHAR, 'g');
    Press(b);
    Release(b);
    // A disabled button ignores both the accelerator and the mouse, so clicks stays 1.
    EXPECT_EQ(clicks, 1);
    form->SetModalResult(mrNone);
}

TEST(VqSpeedButton, FlatButtonsAreGrayUntilHoveredAndDisabledOnesEmbossed) {
    test::FormHolder form;
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 120);
    form->SetColor(clBtnFace);
    form->Show();
    SetActiveWindow(form->Handle());
    auto glyph = Strip(1, 16, {clRed});
    TVqSpeedButton* flat = NewButton(form.f, 10, 10);
    flat->SetFlat(true);
    flat->SetGlyph(glyph.get());
    TVqSpeedButton* off = NewButton(form.f, 50, 10);
    auto black = Strip(1, 16, {clBlack});
    off->SetGlyph(black.get());
    off->SetEnabled(false);
    off->SetFlat(true);  // disabled wins over the grayed look
    // A transparent button shows the windowless control below it.
    auto* below = new TPaintBox(form.f);
    below->SetParent(form.f);
    below->SetBounds(160, 10, 40, 40);
    below->OnPaint = [&](TObject*) {
        below->Canvas().Brush().SetColor(clBlue);
        below->Canvas().FillRect(Rect(0, 0, 40, 40));
    };
    TVqSpeedButton* see = NewButton(form.f, 170, 20);
    see->SetTransparent(true);
    see->SetFlat(true);
    TVqSpeedButton* cut = NewButton(form.f, 90, 10);
    cut->SetBounds(90, 10, 60, 40);
    cut->SetCaption("A caption far too long");
    Pump();

    auto pixel = [&](int x, int y) {
        // As the display shows it: printing leaves the glyphs out.
        form->Repaint();
        TBitmap shot;
        test::GrabWindow(*form.f, shot);
        return test::PixelAt(shot, x, y);
    };
    // Glyph top left at (4, 4) inside a 25-pixel button without a caption.
    const int gx = 10 + 4 + 8, gy = 10 + 4 + 8;
    COLORREF c = pixel(gx, gy);
    // Not hovered, the flat button's red glyph is expected gray, with equal red, green and blue.
    EXPECT_TRUE(GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c)) << std::hex << c;
    // CM_MOUSEENTER stands in for the pointer, so no real mouse moves.
    flat->Perform(CM_MOUSEENTER);
    EXPECT_TRUE(flat->MouseInside());
    flat->Repaint();
    EXPECT_EQ(pixel(gx, gy), RGB(255, 0, 0));
    flat->Perform(CM_MOUSELEAVE);
    EXPECT_FALSE(flat->MouseInside());

    // (182, 32) lies inside the transparent button at (170, 20), which has no glyph, so the blue
    // paint box below must show through.
    EXPECT_EQ(pixel(170 + 12, 20 + 12), RGB(0, 0, 255));
    EXPECT_EQ(off->State(), bsDisabled);
    // The black square spans x 56..67 and y 16..27. (58, 18) inside it is expected in the shadow
    // colour, and (68, 28), one pixel right and below its last pixel, in the highlight: the
    // embossed offset.
    EXPECT_EQ(pixel(50 + 8, 10 + 8), ColorToRGB(clBtnShadow));
    EXPECT_EQ(pixel(50 + 4 + 14, 10 + 4 + 14), ColorToRGB(clBtnHighlight));
    test::SaveScreenshot(*form.f, "speedbuttons.bmp");
}

TEST(VqSpeedButton, Win31StyleHasABlackFrameAroundAThinEdge) {
    struct Case {
        TButtonStyle style;
        bool down;
        COLORREF outer, inner;  // the left edge, its first and second column
    } cases[] = {
        {bsWin31, false, RGB(0, 0, 0), ColorToRGB(clBtnHighlight)},
        {bsWin31, true, RGB(0, 0, 0), ColorToRGB(clBtnShadow)},
        {bsNew, false, GetSysColor(COLOR_3DLIGHT), ColorToRGB(clBtnHighlight)},
        {bsNew, true, ColorToRGB(clBtnShadow), GetSysColor(COLOR_3DDKSHADOW)},
    };
    for (const Case& c : cases) {
        test::FormHolder form;
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 120, 80);
        form->SetColor(clBtnFace);
        form->Show();
        TVqSpeedButton* b = NewButton(form.f, 10, 10);
        b->SetStyle(c.style);
        // Group index 1 lets SetDown(true) keep the button down.
        b->SetGroupIndex(1);
        b->SetDown(c.down);
        COLORREF outer = 0, inner = 0;
        // As the display shows it, once painted.
        test::PumpUntil([&] {
            TBitmap shot;
            test::GrabWindow(*form.f, shot);
            // Columns 10 and 11 are the button's outer and inner left edge; row 22 is mid-height,
            // away from the corners.
            outer = test::PixelAt(shot, 10, 22);
            inner = test::PixelAt(shot, 11, 22);
            return outer == c.outer && inner == c.inner;
        });
        EXPECT_EQ(outer, c.outer) << int(c.style) << c.down;
        EXPECT_EQ(inner, c.inner) << int(c.style) << c.down;
    }
}

// The glyph an action gives the button, as the display shows it.
TEST(VqSpeedButton, FollowsItsActionAndTakesTheActionsImage) {
    test::FormHolder form;
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 120, 60);
    form->SetColor(clBtnFace);
    form->Show();
    auto* images = new TImageList(form.f);
    images->SetWidth(16);
    images->SetHeight(16);
    for (TColor c : {clRed, clBlue}) {
        auto image = Strip(1, 16, {c});
        // Fuchsia is the mask colour, so each image's 2-pixel border becomes transparent.
        images->AddMasked(*image, clFuchsia);
    }
    auto* list = new TActionList(form.f);
    auto* action = new TAction(form.f);
    action->SetCaption("");
    action->SetImageIndex(1);
    action->SetActionList(list);
    TVqSpeedButton* b = NewButton(form.f, 10, 10);
    b->SetAction(action);
    EXPECT_EQ(b->Action(), action);
    EXPECT_TRUE(b->Glyph().Empty());  // no images yet
    list->SetImages(images);
    Pump();

    auto pixel = [&](int x, int y) {
        form->Repaint();
        TBitmap shot;
        test::GrabWindow(*form.f, shot);
        return test::PixelAt(shot, x, y);
    };
    // Glyph top left at (4, 4) in the 25-pixel button: its middle is the
    // image's colour, its masked ground the button face.
    struct Case {
        int index;
        COLORREF middle;
    } cases[] = {{1, RGB(0, 0, 255)}, {0, RGB(255, 0, 0)}};
    for (const Case& c : cases) {
        action->SetImageIndex(c.index);
        // A new ImageIndex is expected to replace the glyph with one 16-pixel image from the list.
        EXPECT_EQ(b->Glyph().Width(), 16);
        EXPECT_EQ(b->NumGlyphs(), 1);
        EXPECT_EQ(pixel(10 + 4 + 8, 10 + 4 + 8), c.middle) << c.index;
        // (14, 14) is the glyph's top-left pixel, in the masked border, so the button face shows.
        EXPECT_EQ(pixel(10 + 4, 10 + 4), ColorToRGB(clBtnFace)) << c.index;
    }
    test::SaveScreenshot(*form.f, "speedbutton-action.bmp");

    // The action's state shows on the button; a click runs the action,
    // unless the button has a handler of its own.
    action->SetCaption("Go");
    action->SetHint("Runs it");
    action->SetEnabled(false);
    EXPECT_EQ(b->Caption(), "Go");
    EXPECT_EQ(b->Hint(), "Runs it");
    EXPECT_FALSE(b->Enabled());
    action->SetEnabled(true);
    int runs = 0, clicks = 0;
    action->OnExecute = [&](TObject*) { ++runs; };
    // Without its own OnClick, a click runs OnExecute; once OnClick is set, it runs instead of the
    // action.
    b->Click();
    EXPECT_EQ(runs, 1);
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clicks, 1);
    b->OnClick = nullptr;
    // In a group the checked state is the down state, both ways.
    b->SetGroupIndex(3);
    action->SetChecked(true);
    EXPECT_TRUE(b->Down());
    b->SetAllowAllUp(true);
    b->SetDown(false);
    // This click is expected to pass the raised state back, unchecking the action, and it runs
    // OnExecute a second time.
    b->Click();
    EXPECT_FALSE(action->Checked());
    // A list that goes away takes its images along, not the button.
    delete list;
    EXPECT_EQ(action->ActionList(), nullptr);
    delete action;
    // Deleting the action clears the button's link to it, so the later Click runs nothing and runs
    // stays 2.
    EXPECT_EQ(b->Action(), nullptr);
    b->Click();
    EXPECT_EQ(runs, 2);  // the last run was the grouped click above
}

}  // namespace
}  // namespace bramble
