// The menu bar on a form: layout and wrapping, Alt and accelerators,
// arrows along the bar, shortcuts only while its form is active, and a
// picture of the bar with a drop-down open.
#include <gtest/gtest.h>
#include <windows.h>

#include "kits/menu/menu_form.h"
#include "kits/menu/menubar.h"
#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

struct BarFixture : test::MenuFormTest {
    TMainMenu2000* menu = nullptr;
    TMenuBar2000* bar = nullptr;
    TMenuItem2000 *file = nullptr, *open = nullptr, *view = nullptr, *help = nullptr;
    std::vector<std::string> clicked;

    TMenuItem2000* Add(TMenuItem* Parent, const std::string& Caption) {
        auto* i = new TMenuItem2000(form);
        i->SetCaption(Caption);
        i->OnClick = [this, Caption](TObject*) { clicked.push_back(Caption); };
        Parent->Add(i);
        return i;
    }

    void SetUp() override {
        NewForm(420, 300);
        menu = new TMainMenu2000(form);
        menu->SetName("MainMenu1");
        file = Add(menu->Items(), "&File");
        Add(file, "&New");
        open = Add(file, "&Open...");
        open->SetShortCutList("Ctrl+O;F3");
        Add(file, "-");
        Add(file, "E&xit");
        auto* action = Add(menu->Items(), "&Action");
        Add(action, "&Add");
        view = Add(menu->Items(), "&View");
        Add(view, "&Icons")->SetChecked(true);
        help = Add(menu->Items(), "&Help");
        Add(help, "&About");
        form->SetMenu(menu);
        bar = new TMenuBar2000(form);
        bar->SetParent(form);
        bar->Loaded();
        form->Show();
        SetForegroundWindow(form->Handle());
        SetActiveWindow(form->Handle());
        Pump();
        clicked.clear();
    }


    void Post(UINT Msg, WPARAM Key, LPARAM Data = 1) { PostMessage(form->Handle(), Msg, Key, Data); }
};

TEST_F(BarFixture, TakesTheMenuAndLaysOutItsTopItems) {
    EXPECT_EQ(form->Menu(), nullptr);
    EXPECT_EQ(bar->Menu(), menu);
    ASSERT_EQ(bar->TopCount(), 4);
    EXPECT_EQ(bar->TopItemRect(0).left, 0);
    EXPECT_EQ(bar->TopItemRect(1).left, bar->TopItemRect(0).right);
    EXPECT_EQ(bar->Width(), form->ClientWidth());
    // A narrow parent wraps the items onto a second row.
    form->SetClientWidth(90);
    bar->UpdateItems(true);
    EXPECT_GT(bar->TopItemRect(3).top, 0);
    EXPECT_GT(bar->Height(), bar->TopItemRect(0).bottom);
    // Inside a toolbar that sizes itself the bar keeps its own width.
    form->SetClientWidth(800);
    bar->SetAlign(alNone);
    bar->StretchToParent = false;
    bar->UpdateItems(true);
    EXPECT_EQ(bar->Width(), bar->TopItemRect(3).right);
    // A caption change re-lays the bar out once its notice arrives.
    int before = bar->TopItemRect(1).right;
    file->SetCaption("&File and more");
    file->SetCaption("&File and much more");
    Pump();
    EXPECT_GT(bar->TopItemRect(1).right, before);
}

TEST_F(BarFixture, AltSelectsTheFirstItemArrowsMoveEscapeLeaves) {
    Post(WM_SYSKEYDOWN, VK_MENU, 1 << 29);
    Post(WM_SYSKEYUP, VK_MENU, 1 << 29);
    Pump();
    EXPECT_EQ(bar->MenuMode(), 2);
    EXPECT_EQ(bar->SelectedIndex(), 0);
    EXPECT_FALSE(bar->DropDownMenu() && bar->DropDownMenu()->IsFormOpen());
    Post(WM_KEYDOWN, VK_LEFT);
    Pump();
    EXPECT_EQ(bar->SelectedIndex(), 3);  // wraps
    Post(WM_KEYDOWN, VK_RIGHT);
    Post(WM_KEYDOWN, VK_RIGHT);
    Pump();
    EXPECT_EQ(bar->SelectedIndex(), 1);
    Post(WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_EQ(bar->MenuMode(), 0);
    // Alt pressed again while in menu mode leaves it, and its release
    // does not enter it again.
    Post(WM_SYSKEYDOWN, VK_MENU, 1 << 29);
    Post(WM_SYSKEYUP, VK_MENU, 1 << 29);
    Pump();
    EXPECT_EQ(bar->MenuMode(), 2);
    Post(WM_SYSKEYDOWN, VK_MENU, 1 << 29);
    Post(WM_SYSKEYUP, VK_MENU, 1 << 29);
    Pump();
    EXPECT_EQ(bar->MenuMode(), 0);
}

// Menu mode from the keyboard shows the arrow, whatever cursor the form
// had: the pointer away from the form, so that no mouse message of the
// form's sets one of its own meanwhile.
TEST_F(BarFixture, AltReleaseShowsTheArrowCursor) {
    SetCursorPos(2, 2);
    Pump();
    for (WPARAM key : {WPARAM{VK_MENU}, WPARAM{VK_F10}}) {
        SCOPED_TRACE(key);
        ::SetCursor(LoadCursor(nullptr, IDC_IBEAM));
        Post(WM_SYSKEYDOWN, key, 1 << 29);
        Post(WM_SYSKEYUP, key, 1 << 29);
        Pump();
        EXPECT_EQ(bar->MenuMode(), 2);
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
        Post(WM_KEYDOWN, VK_ESCAPE);
        Pump();
    }
}

// The bar neither docks nor drags by itself; it keeps what is set.
TEST_F(BarFixture, DockAndDragSettingsDefaultAndKeep) {
    EXPECT_FALSE(bar->DockSite);
    EXPECT_EQ(bar->DragKind, dkDrag);
    EXPECT_EQ(bar->DragMode, dmManual);
    bar->DockSite = true;
    bar->DragKind = dkDock;
    bar->DragMode = dmAutomatic;
    bar->Repaint();
    EXPECT_TRUE(bar->DockSite);
    EXPECT_EQ(bar->DragKind, dkDock);
    EXPECT_EQ(bar->DragMode, dmAutomatic);
}

TEST_F(BarFixture, AltLetterOpensAndEnterChooses) {
    // Keys typed once the drop-down is there.
    bar->DropDownMenu()->OnPopup = [&](TObject*) {
        Post(WM_KEYDOWN, VK_DOWN);
        Post(WM_KEYDOWN, VK_RETURN);
    };
    Post(WM_SYSKEYDOWN, 'F', 1 << 29);
    Pump(10);
    EXPECT_EQ(clicked, (std::vector<std::string>{"&File", "&Open..."}));
    EXPECT_EQ(bar->MenuMode(), 0);
    EXPECT_FALSE(bar->DropDownMenu()->IsFormOpen());
}

TEST_F(BarFixture, RightInADropDownMovesAlongTheBar) {
    int shown = 0;
    bar->DropDownMenu()->OnPopup = [&](TObject*) { Post(WM_KEYDOWN, ++shown < 3 ? VK_RIGHT : VK_ESCAPE); };
    Post(WM_SYSKEYDOWN, 'F', 1 << 29);
    Pump(10);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(bar->SelectedIndex(), 2);
    EXPECT_EQ(bar->MenuMode(), 2);
    EXPECT_FALSE(bar->DropDownMenu()->IsFormOpen());
    Post(WM_KEYDOWN, VK_ESCAPE);
    Pump();
    EXPECT_EQ(bar->MenuMode(), 0);
}

TEST_F(BarFixture, ShortCutsOnlyWhileTheFormIsActiveAndItemsEnabled) {
    Post(WM_KEYDOWN, VK_F3);
    Pump();
    EXPECT_EQ(clicked, (std::vector<std::string>{"&File", "&Open..."}));
    clicked.clear();
    // Under a modal box the form is disabled: its shortcuts wait.
    EnableWindow(form->Handle(), FALSE);
    Post(WM_KEYDOWN, VK_F3);
    Pump();
    EnableWindow(form->Handle(), TRUE);
    EXPECT_TRUE(clicked.empty());
    // A disabled item on the way stops the command.
    file->SetEnabled(false);
    Post(WM_KEYDOWN, VK_F3);
    Pump();
    EXPECT_TRUE(clicked.empty());
    file->SetEnabled(true);
    open->SetEnabled(false);
    Post(WM_KEYDOWN, VK_F3);
    Pump();
    EXPECT_EQ(clicked, std::vector<std::string>{"&File"});
}

TEST_F(BarFixture, AnItemsActionTellsTheBarAndItsKeyRunsIt) {
    auto* same = new TAction(form);
    same->SetCaption("&Help");  // nothing else of the item changes
    help->SetAction(same);
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, bar->Handle(), LFM_MENUCHANGED, LFM_MENUCHANGED, PM_REMOVE));
    EXPECT_EQ(m.wParam, lfmRebuild);
    auto* run = new TAction(form);
    run->SetShortCut(ShortCut(VK_F9, {}));
    run->OnExecute = [this](TObject*) { clicked.push_back("run"); };
    TMenuItem2000* about = static_cast<TMenuItem2000*>(help->Items(0));
    about->OnClick = nullptr;
    about->SetAction(run);
    EXPECT_EQ(about->ShortCutList(), "F9");
    Post(WM_KEYDOWN, VK_F9);
    Pump();
    EXPECT_EQ(clicked, (std::vector<std::string>{"&Help", "run"}));
}

// The form's own shortcut lookup (when no bar took its menu) fires kit items.
TEST_F(BarFixture, TheFormsShortCutLookupFiresKitItems) {
    form->SetMenu(menu);
    EXPECT_TRUE(form->IsShortCut(VK_F3, {}));
    EXPECT_FALSE(form->IsShortCut(VK_F4, {}));
    EXPECT_EQ(clicked, (std::vector<std::string>{"&File", "&Open..."}));
}

// Posts a message once the drop-down showing Items has settled: what is
// posted while it still comes up is taken as pointer noise and dispatched
// at once.
void PostWhenShown(TMenuBar2000* Bar, TMenuItem* Items, UINT Msg, WPARAM Wp, LPARAM Lp) {
    HWND w = Bar->Handle();
    test::WhenReady(
        [Bar, Items] {
            TPopupMenu2000Form* f = Bar->DropDownMenu()->Window();
            return f && f->IsOpen() && !f->Showing() && f->Items() == Items;
        },
        [w, Msg, Wp, Lp] { PostMessage(w, Msg, Wp, Lp); });
}

TEST_F(BarFixture, ClickOpensSlidingSwitchesSecondClickCloses) {
    auto centre = [&](int I) {
        RECT r = bar->TopItemRect(I);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    std::vector<TMenuItem*> shown;
    bar->DropDownMenu()->OnPopup = [&](TObject*) {
        TMenuItem* items = bar->TopItem(shown.size() == 0 ? 0 : 2);
        shown.push_back(bar->DropDownMenu()->Window() ? bar->DropDownMenu()->Window()->Items() : nullptr);
        if (shown.size() == 1) PostWhenShown(bar, items, WM_MOUSEMOVE, 0, centre(2));
        else PostWhenShown(bar, items, WM_LBUTTONDOWN, MK_LBUTTON, centre(2));
    };
    PostMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, centre(0));
    Pump(10);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(clicked, (std::vector<std::string>{"&File", "&View"}));
    EXPECT_FALSE(bar->DropDownMenu()->IsFormOpen());
    EXPECT_EQ(bar->MenuMode(), 0);
}

// What opens from a top item: an attached menu's items ("(Empty)" for an
// empty one), nothing for an item without subitems (and the keyboard's
// menu mode ends).
TEST_F(BarFixture, WhatATopItemDropsDown) {
    auto* tools = new TPopupMenu2000(form);
    Add(tools->Items(), "&Check");
    auto* none = new TPopupMenu2000(form);
    Add(menu->Items(), "&Tools")->SetAttachMenu(tools);
    Add(menu->Items(), "&Nothing")->SetAttachMenu(none);
    Add(menu->Items(), "&Plain");
    bar->UpdateItems(true);
    Pump();
    struct Case {
        char Key;
        std::vector<std::string> Shown;  // empty: nothing opens
    } cases[] = {{'T', {"&Check"}}, {'N', {"(Empty)"}}, {'P', {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        std::vector<std::string> shown;
        bool opened = false;
        bar->DropDownMenu()->OnPopup = [&](TObject*) {
            opened = true;
            test::WhenReady(
                [&] {
                    TPopupMenu2000Form* f = bar->DropDownMenu()->Window();
                    return f && f->IsOpen() && !f->Showing();
                },
                [&] {
                    TPopupMenu2000Form* f = bar->DropDownMenu()->Window();
                    for (int i = 0; f && i < f->ShownCount(); ++i) shown.push_back(f->ShownItem(i)->Caption());
                    Post(WM_KEYDOWN, VK_ESCAPE);
                });
        };
        Post(WM_SYSKEYDOWN, c.Key, 1 << 29);
        test::PumpUntil([&] { return !c.Shown.empty() ? !shown.empty() && !bar->DropDownMenu()->IsFormOpen() : true; });
        Pump();
        EXPECT_EQ(opened, !c.Shown.empty());
        EXPECT_EQ(shown, c.Shown);
        if (c.Shown.empty()) {
            EXPECT_EQ(bar->MenuMode(), 0);
        }
        Post(WM_KEYDOWN, VK_ESCAPE);
        Pump();
    }
}

// The mouse over the bar: hot tracking follows it and ends when it leaves;
// the form losing activation ends menu mode and greys the captions.
TEST_F(BarFixture, HotTrackingAndTheFormsActivation) {
    auto centre = [&](int I) {
        RECT r = bar->TopItemRect(I);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    PostMessage(bar->Handle(), WM_MOUSEMOVE, 0, centre(1));
    Pump();
    EXPECT_EQ(bar->MenuMode(), 1);
    EXPECT_EQ(bar->SelectedIndex(), 1);
    PostMessage(bar->Handle(), WM_MOUSEMOVE, 0, centre(2));
    Pump();
    EXPECT_EQ(bar->SelectedIndex(), 2);
    PostMessage(bar->Handle(), WM_MOUSELEAVE, 0, 0);
    Pump();
    EXPECT_EQ(bar->MenuMode(), 0);
    EXPECT_EQ(bar->SelectedIndex(), -1);

    constexpr COLORREF kText = RGB(1, 2, 3), kGrey = RGB(3, 2, 1);
    bar->Options().Colors.MenuText = static_cast<TColor>(kText);
    bar->Options().Colors.DisabledText = static_cast<TColor>(kGrey);
    bar->Repaint();
    auto captions = [&](COLORREF C) {
        TBitmap pic(bar->Width(), bar->Height());
        bar->Perform(WM_PAINT, reinterpret_cast<WPARAM>(pic.Canvas().Handle()), 0);
        int n = 0;
        for (int y = 0; y < bar->Height(); ++y)
            for (int x = 0; x < bar->Width(); ++x) n += test::PixelAt(pic, x, y) == C;
        return n;
    };
    EXPECT_GT(captions(kText), 0);
    EXPECT_EQ(captions(kGrey), 0);
    Post(WM_SYSKEYDOWN, VK_MENU, 1 << 29);
    Post(WM_SYSKEYUP, VK_MENU, 1 << 29);
    Pump();
    ASSERT_EQ(bar->MenuMode(), 2);
    test::OtherProgramWindow other;
    SetForegroundWindow(other.Handle());
    EXPECT_TRUE(test::PumpUntil([&] { return bar->MenuMode() == 0; }));
    EXPECT_TRUE(test::PumpUntil([&] { return captions(kGrey) > 0 && captions(kText) == 0; }));
}

// Resting on a dropped item that hides items below it shows them after
// three seconds, unless mfNoAutoShowHidden.
TEST_F(BarFixture, RestingOnTheItemShowsItsHiddenItems) {
    struct PointerBack {
        ~PointerBack() { SetCursorPos(0, 0); }
    } back;
    Add(file, "&UUEncode...")->SetHidden(true);
    RECT r = bar->TopItemRect(0);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(bar->Handle(), &p);
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag ? "mfNoAutoShowHidden" : "plain");
        bar->Options().Flags = {};
        if (flag) bar->Options().Flags.insert(mfNoAutoShowHidden);
        bar->Repaint();
        SetCursorPos(p.x, p.y);
        Pump();
        bool expanded = false, done = false;
        DWORD opened = 0, seen = 0;
        bar->DropDownMenu()->OnPopup = [&](TObject*) {
            opened = GetTickCount();
            test::WhenReady(
                [&] {
                    TPopupMenu2000Form* f = bar->DropDownMenu()->Window();
                    return f && f->Expanded();
                },
                [&] {
                    TPopupMenu2000Form* f = bar->DropDownMenu()->Window();
                    expanded = f && f->Expanded();
                    seen = GetTickCount();
                    done = true;
                    Post(WM_KEYDOWN, VK_ESCAPE);
                },
                flag ? 3600 : test::kWaitMs);
        };
        // Pressed where the pointer rests (a key would end the hot tracking
        // that the pointer started).
        ScreenToClient(bar->Handle(), &p);
        PostMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        PostMessage(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        ClientToScreen(bar->Handle(), &p);
        test::PumpUntil([&] { return done && !bar->DropDownMenu()->IsFormOpen(); }, 3 * test::kWaitMs);
        EXPECT_EQ(expanded, !flag);
        if (!flag) {
            EXPECT_GE(seen - opened, 2900u);
        }
        Post(WM_KEYDOWN, VK_ESCAPE);
        Pump();
    }
}

TEST_F(BarFixture, ScreenshotOfTheBarWithFileOpen) {
    bool grabbed = false;
    // Taken once the drop-down is fully there, then closed from the keyboard.
    test::WhenReady(
        [this] {
            TPopupMenu2000Form* f = bar->DropDownMenu()->Window();
            return bar->MenuMode() == 2 && f && f->IsOpen() && !f->Showing();
        },
        [&grabbed] {
            HDC screen = GetDC(nullptr);
            TBitmap b(560, 320);
            BitBlt(b.Canvas().Handle(), 0, 0, 560, 320, screen, 80, 80, SRCCOPY);
            ReleaseDC(nullptr, screen);
            b.SaveToFile(test::ArtifactsDir() + "\\menubar-open.bmp");
            grabbed = true;
            keybd_event(VK_ESCAPE, 0, 0, 0);
            keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
        });
    Post(WM_SYSKEYDOWN, 'F', 1 << 29);
    test::PumpUntil([&] { return grabbed && !bar->DropDownMenu()->IsFormOpen(); });
    EXPECT_FALSE(bar->DropDownMenu()->IsFormOpen());
}

}  // namespace
}  // namespace bramble
