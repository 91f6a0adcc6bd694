// The popup and the bar driven by real input (the pointer and the
// keyboard as the user moves them): the chevron click, underlined letters,
// Alt and F10 over an open popup, presses elsewhere in menu mode.
#include <gtest/gtest.h>
#include <windows.h>

#include "kits/menu/menu_form.h"
#include "kits/menu/menubar.h"
#include "kits/menu/menustate.h"
#include "kits/menu/popupmenu.h"
#include "ui/mdi.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

// Drives the kit's bar and popups with real input: keystrokes and mouse events sent to the system,
// or messages posted to the form, then pumped until the menus have handled them. KeysFixture
// builds a form with a File and View main menu, a bar, and an edit that holds the focus. Each item
// records its caption in `clicked` when its OnClick runs. Opening a popup, or pressing on the bar,
// runs the menu's own loop, so most tests set OnPopup first and do their steps from RunLater
// inside that loop. A timer set before the loop and killed after it bounds each run, and
// CloseActiveMenus ends each loop.
void Tap(WORD Vk, bool Up = true) {
    keybd_event(static_cast<BYTE>(Vk), 0, 0, 0);
    if (Up) keybd_event(static_cast<BYTE>(Vk), 0, KEYEVENTF_KEYUP, 0);
}
// Only the key-up; pairs with Tap(Vk, false) or a bare keybd_event down, e.g. to hold Alt through
// a later letter.
void Release(WORD Vk) { keybd_event(static_cast<BYTE>(Vk), 0, KEYEVENTF_KEYUP, 0); }

// The cursor moves and the move is pumped before the press, so the window under it sees the
// pointer arrive there first; the pump between down and up lets the press be handled on its own.
void ClickAt(POINT P) {
    SetCursorPos(P.x, P.y);
    Pump();
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    Pump();
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

// `clicked` lists captions in the order their OnClick ran; SetUp clears it last so nothing from
// building the form counts.
struct KeysFixture : test::MenuFormTest {
    TMainMenu2000* menu = nullptr;
    TMenuBar2000* bar = nullptr;
    TMenuItem2000 *file = nullptr, *view = nullptr, *uue = nullptr;
    TEdit* edit = nullptr;
    std::vector<std::string> clicked;

    TMenuItem2000* Add(TMenuItem* Parent, const std::string& Caption) {
        auto* i = new TMenuItem2000(form);
        i->SetCaption(Caption);
        // Caption is captured by value, so the handler keeps its text after the argument is gone.
        i->OnClick = [this, Caption](TObject*) { clicked.push_back(Caption); };
        Parent->Add(i);
        return i;
    }

    void SetUp() override {
        // Turned back on in TearDown, after the base class has closed the form.
        SetStateSaving(false);
        NewForm(420, 300);
        menu = new TMainMenu2000(form);
        file = Add(menu->Items(), "&File");
        Add(file, "&Open...");
        uue = Add(file, "&UUEncode...");
        // With a hidden item, File's popup shows an expand button; expanding makes room for
        // UUEncode, so Exit moves down to where the chevron was.
        uue->SetHidden(true);
        Add(file, "-");
        Add(file, "E&xit");
        view = Add(menu->Items(), "&View");
        Add(view, "&Icons");
        Add(view, "&Options...");
        form->SetMenu(menu);
        bar = new TMenuBar2000(form);
        bar->SetParent(form);
        bar->Loaded();
        bar->Options().Animation = anSmart;
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(20, 120, 200, 24);
        form->Show();
        // The form is made foreground and active and the edit is focused, so synthesized keys
        // reach this form.
        SetForegroundWindow(form->Handle());
        SetActiveWindow(form->Handle());
        edit->SetFocus();
        Pump();
        clicked.clear();
    }

    void TearDown() override {
        MenuFormTest::TearDown();
        SetStateSaving(true);
    }

    // The bar's drop-down may not exist yet; DropOpen checks for it before asking whether its
    // window is open.
    TCustomPopupMenu2000* Drop() { return bar->DropDownMenu(); }
    bool DropOpen() { return Drop() && Drop()->IsFormOpen(); }
};

using test::g_platformMenu;
using test::Watchdog;

TEST_F(KeysFixture, TheChevronClickExpandsWithoutChoosingWhatMovesUnderIt) {
    // Opened from the bar (its press still captured) and on its own.
    for (bool fromBar : {true, false}) {
        // Each case starts empty; with fromBar, opening File from the bar runs File's own OnClick,
        // which the check at the end expects.
        clicked.clear();
        TPopupMenu2000 own(form);
        own.Options().Animation = anSmart;
        own.SetAttachedItem(file);
        TCustomPopupMenu2000* popup = fromBar ? Drop() : &own;
        bool expanded = false, stillOpen = false;
        auto clickChevron = [&] {
            // The press that opened the drop-down is released first.
            if (fromBar) mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
            Pump();
            TPopupMenu2000Form* f = popup->Window();
            ASSERT_TRUE(f->HasExpandButton());
            RECT wr;
            GetWindowRect(f->Handle(), &wr);
            // The chevron strip at the bottom, where Exit comes to lie.
            ClickAt(POINT{(wr.left + wr.right) / 2, wr.bottom - 9});
            Pump(10);
            expanded = f->Expanded();
            stillOpen = popup->IsFormOpen();
            // Ends the menu loop, so the Pump or Popup call below returns.
            CloseActiveMenus(true);
        };
        popup->OnPopup = [&](TObject*) { RunLater(clickChevron); };
        // Killed once the run ends, so it cannot fire into the next case.
        UINT_PTR dog = SetTimer(nullptr, 0, test::kWaitMs, Watchdog);
        if (fromBar) {
            RECT r = bar->TopItemRect(0);
            POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            ClientToScreen(bar->Handle(), &at);
            SetCursorPos(at.x, at.y);
            Pump();
            // The button stays down: the bar opens its drop-down on the press and keeps it
            // captured, which is why clickChevron releases it first.
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        } else {
            // Returns only after the menu's loop ends, which clickChevron does.
            own.Popup(200, 150);
        }
        Pump(20);
        KillTimer(nullptr, dog);
        EXPECT_TRUE(expanded) << fromBar;
        EXPECT_TRUE(stillOpen) << fromBar;
        // From the bar this is {"&File"} (the top item's click); on its own, {}: the chevron click
        // must not choose Exit, now lying under it.
        EXPECT_EQ(clicked, (std::vector<std::string>(fromBar ? 1 : 0, "&File"))) << fromBar;
        popup->OnPopup = nullptr;
    }
}

TEST_F(KeysFixture, AnUnderlinedLetterRunsItsItemAtOnce) {
    struct Case {
        WORD Top, Letter;
        const char* Item;
        bool AltHeld;  // through the letter, else let go after the top one
    };
    for (Case c : {Case{'V', 'O', "&Options...", false}, Case{'F', 'X', "E&xit", false},
                   Case{'V', 'O', "&Options...", true}}) {
        clicked.clear();
        bool opened = false;
        // The letter is tapped from inside the drop-down's loop; with AltHeld, Alt is let go only
        // after it.
        Drop()->OnPopup = [&](TObject*) {
            opened = true;
            RunLater([&] {
                Tap(c.Letter);
                if (c.AltHeld) Release(VK_MENU);
            });
        };
        // Cleared before each case, so the check below sees only this run.
        g_platformMenu = false;
        UINT_PTR dog = SetTimer(nullptr, 0, test::kWaitMs, Watchdog);
        keybd_event(VK_MENU, 0, 0, 0);
        Tap(c.Top);
        if (!c.AltHeld) Release(VK_MENU);
        Pump(20);
        KillTimer(nullptr, dog);
        EXPECT_TRUE(opened) << c.Item;
        EXPECT_FALSE(g_platformMenu) << c.Item;
        EXPECT_FALSE(DropOpen()) << c.Item;
        // Two clicks: the top item's on opening its drop-down, then the lettered item's, which
        // also closes the drop-down and leaves menu mode.
        ASSERT_EQ(clicked.size(), 2u) << c.Item;
        EXPECT_EQ(clicked[1], c.Item);
        EXPECT_EQ(bar->MenuMode(), 0) << c.Item;
    }
}

TEST_F(KeysFixture, APressWhereTheMenuGrewChoosesNothingUntilThePointerMoves) {
    // The chevron's own delay ends while the button is down on it, or
    // before a click with the pointer resting there; Exit lies there now.
    for (bool held : {true, false}) {
        clicked.clear();
        TPopupMenu2000 own(form);
        // No animation, so the window's rectangle is final when OnPopup's step reads it.
        own.Options().Animation = anNone;
        own.SetAttachedItem(file);
        own.OnPopup = [&](TObject*) {
            RunLater([&] {
                TPopupMenu2000Form* f = own.Window();
                RECT wr;
                GetWindowRect(f->Handle(), &wr);
                POINT at{(wr.left + wr.right) / 2, wr.bottom - 9};
                SetCursorPos(at.x, at.y);
                Pump();
                if (held) mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
                Pump();
                // Timer 2 sent straight to the window ends the chevron's delay at once, with the
                // pointer over the chevron, held down or not.
                SendMessage(f->Handle(), WM_TIMER, 2, 0);
                Pump();
                if (held) mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
                else ClickAt(at);
                Pump(10);
                // The menu expanded and stayed open: the press at that spot chose nothing.
                EXPECT_TRUE(f->Expanded()) << held;
                EXPECT_TRUE(own.IsFormOpen()) << held;
                // Moved away and back, the spot is aimed at.
                SetCursorPos(at.x, at.y - 4);
                Pump();
                ClickAt(at);
                Pump(10);
                CloseActiveMenus(true);
            });
        };
        UINT_PTR dog = SetTimer(nullptr, 0, test::kWaitMs, Watchdog);
        own.Popup(200, 150);
        KillTimer(nullptr, dog);
        // Exactly one choice across both steps: {"E&xit"}.
        EXPECT_EQ(clicked, (std::vector<std::string>{"E&xit"})) << held;
    }
}

// lParam is 1 (repeat count) for WM_KEYDOWN; other messages get bit 29, the context code that
// marks Alt as held.
void PostTo(HWND W, UINT Msg, WPARAM Key) { PostMessage(W, Msg, Key, Msg == WM_KEYDOWN ? 1 : 1 << 29); }

TEST_F(KeysFixture, AltOrF10OverAnOpenDropDownClosesItWithoutMenuMode) {
    for (WPARAM key : {WPARAM{VK_MENU}, WPARAM{VK_F10}}) {
        HWND w = form->Handle();
        // Alt or F10 arrives while File's drop-down, opened by Alt+F below, is open.
        Drop()->OnPopup = [&](TObject*) {
            PostTo(w, WM_SYSKEYDOWN, key);
            PostTo(w, WM_SYSKEYUP, key);
        };
        UINT_PTR dog = SetTimer(nullptr, 0, test::kWaitMs, Watchdog);
        PostTo(w, WM_SYSKEYDOWN, 'F');
        PostTo(w, WM_SYSKEYUP, 'F');
        Pump(10);
        KillTimer(nullptr, dog);
        EXPECT_FALSE(DropOpen()) << key;
        // The press closed the drop-down and left the bar out of menu mode.
        EXPECT_EQ(bar->MenuMode(), 0) << key;
        // The next Alt enters menu mode as ever.
        PostTo(w, WM_SYSKEYDOWN, VK_MENU);
        PostTo(w, WM_SYSKEYUP, VK_MENU);
        Pump();
        // A fresh Alt still enters menu mode; Escape below leaves it so the next case starts
        // clear.
        EXPECT_EQ(bar->MenuMode(), 2) << key;
        PostTo(w, WM_KEYDOWN, VK_ESCAPE);
        Pump();
    }
}

TEST_F(KeysFixture, APressElsewhereLeavesMenuModeAndTheKeysGoOn) {
    struct Case {
        UINT Press;
        WPARAM Key;
    };
    for (Case c : {Case{WM_LBUTTONDOWN, VK_MENU}, Case{WM_RBUTTONDOWN, VK_F10}, Case{WM_LBUTTONDOWN, VK_F10}}) {
        // Emptied so the check below sees only the Q typed in this case.
        edit->SetText("");
        HWND w = form->Handle();
        PostTo(w, WM_SYSKEYDOWN, c.Key);
        PostTo(w, WM_SYSKEYUP, c.Key);
        Pump();
        ASSERT_EQ(bar->MenuMode(), 2);
        // The press goes to the edit, outside the bar, while menu mode is on.
        PostMessage(edit->Handle(), c.Press, c.Press == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, MAKELPARAM(5, 5));
        // (No right release: the edit's own context menu would open.)
        if (c.Press == WM_LBUTTONDOWN) PostMessage(edit->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        Pump();
        EXPECT_EQ(bar->MenuMode(), 0) << c.Key;
        edit->SetFocus();
        Tap('Q');
        Pump();
        // Typed without Shift, the key reaches the edit as lower case "q", so menu mode no longer
        // takes keys.
        EXPECT_EQ(edit->Text(), "q") << c.Key;
    }
}

TEST_F(KeysFixture, TheFadeInShowsNoFinishedMenuBeforeItsFirstBlend) {
    TPopupMenu2000 own(form);
    own.Options().Animation = anFadeIn;
    own.SetAttachedItem(view);
    // TrackPopup returns while the menu stays open, so its window is checked straight after.
    ASSERT_FALSE(own.TrackPopup(200, 150));
    HWND w = own.Window()->Handle();
    EXPECT_TRUE(IsWindowVisible(w));
    // No paint waits: the first step blends from the screen.
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    CloseActiveMenus(true);
    Pump();
}

TEST_F(KeysFixture, AKitPopupsShortCutsFireFromItsControl) {
    TPopupMenu2000 context(form);
    TMenuItem2000* copy = Add(context.Items(), "&Copy");
    copy->SetShortCutList("Ctrl+K");
    TMenuItem2000* off = Add(context.Items(), "&Paste");
    off->SetShortCutList("Ctrl+J");
    off->SetEnabled(false);
    edit->SetPopupMenu(&context);
    struct Case {
        WORD Key;
        std::vector<std::string> Clicked;
    };
    // Ctrl+K runs the enabled Copy; Ctrl+J belongs to the disabled Paste and runs nothing.
    for (const Case& c : {Case{'K', {"&Copy"}}, Case{'J', {}}}) {
        clicked.clear();
        edit->SetFocus();
        Pump();
        keybd_event(VK_CONTROL, 0, 0, 0);
        Tap(c.Key);
        Release(VK_CONTROL);
        Pump();
        EXPECT_EQ(clicked, c.Clicked) << char(c.Key);
    }
    // Detached before `context`, a local, is destroyed.
    edit->SetPopupMenu(nullptr);
}

// Closes the open menus each time it fires, also an outer menu that a
// fault left open without being the active one.
TCustomPopupMenu2000* g_outermost = nullptr;
void CALLBACK RepeatingWatchdog(HWND, UINT, UINT_PTR, DWORD) {
    // Making the open outer menu active lets CloseActiveMenus reach it.
    if (!IsActivePopupOpen() && g_outermost && g_outermost->IsFormOpen()) SetActivePopup(g_outermost);
    CloseActiveMenus(true);
}

// Centre of client rectangle R in screen coordinates; {0,0,20,20} gives client (10,10), then the
// window's offset is added.
POINT ScreenPoint(HWND W, RECT R) {
    POINT p{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ClientToScreen(W, &p);
    return p;
}

TEST_F(KeysFixture, AnItemsOwnMenuOpensAsAChildOfTheChainAndEndsWithIt) {
    // Ended by a choice in it (0), a press elsewhere (1), Escape or Left;
    // an outer menu left open takes Down and Enter: Other.
    struct Case {
        WORD End;
        std::vector<std::string> Clicked;
    };
    // End 0 clicks Forget; 1 clicks the edit, closing the whole chain; Escape and Left close only
    // the inner menu, and then Down and Enter choose Other in the outer one.
    for (const Case& c : {Case{0, {"&Forget"}}, Case{1, {}}, Case{VK_ESCAPE, {"&Other"}}, Case{VK_LEFT, {"&Other"}}}) {
        clicked.clear();
        TPopupMenu2000 outer(form), inner(form);
        outer.Options().Animation = anNone;
        TMenuItem2000* item = Add(outer.Items(), "&Recent");
        Add(outer.Items(), "&Other");
        Add(inner.Items(), "&Forget");
        item->SetPopupMenu(&inner);
        TObject* sender = nullptr;
        bool asChild = false;
        outer.OnPopup = [&](TObject*) {
            RunLater([&] {
                POINT at = ScreenPoint(outer.Window()->Handle(), outer.Window()->ItemRect(0));
                SetCursorPos(at.x, at.y);
                Pump();
                // A right-button click on Recent opens its item's own popup, `inner`.
                mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
                mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
            });
        };
        inner.OnPopup = [&](TObject* S) {
            sender = S;
            RunLater([&] {
                TPopupMenu2000Form* shown = outer.GetDeepestForm();
                // The deepest form of the outer chain shows inner's items only when inner opened
                // as a child of that chain.
                asChild = shown != outer.Window() && shown->Items() == inner.Items();
                if (!asChild) shown = inner.Window();
                if (c.End == 0) ClickAt(ScreenPoint(shown->Handle(), shown->ItemRect(0)));
                else if (c.End == 1) ClickAt(ScreenPoint(edit->Handle(), RECT{0, 0, 20, 20}));
                else Tap(c.End);
                Pump(5);
                // Nothing more to do if the inner menu is still open or the whole chain closed;
                // only Escape and Left leave the outer menu waiting for keys.
                if (shown->IsOpen() || !outer.IsFormOpen()) return;
                Tap(VK_DOWN);
                Tap(VK_RETURN);
            });
        };
        g_outermost = &outer;
        // Repeats every test::kWaitMs until killed, closing whatever menus are still open each
        // time.
        UINT_PTR dog = SetTimer(nullptr, 0, test::kWaitMs, RepeatingWatchdog);
        outer.Popup(200, 150);
        KillTimer(nullptr, dog);
        g_outermost = nullptr;
        EXPECT_EQ(sender, item) << c.End;
        EXPECT_TRUE(asChild) << c.End;
        EXPECT_EQ(clicked, c.Clicked) << c.End;
    }
}

TEST_F(KeysFixture, F1ShowsAPopUpHelpWhereTheFormHasAHelpButton) {
    std::vector<UINT> asked;
    Application->SetHelpFile("bramble.hlp");
    // Records each help command instead of showing help; returning true reports it as handled.
    Application->HelpDispatcher = [&](UINT Command, ULONG_PTR) {
        asked.push_back(Command);
        return true;
    };
    TPopupMenu2000 own(form);
    own.Options().Animation = anNone;
    Add(own.Items(), "&Help me")->SetHelpContext(7);
    file->SetHelpContext(7);
    for (UINT want : {HELP_CONTEXT, HELP_CONTEXTPOPUP}) {
        // A dialog border with the help icon changes the command to HELP_CONTEXTPOPUP.
        if (want == HELP_CONTEXTPOPUP) {
            form->SetBorderStyle(bsDialog);
            form->SetBorderIcons({biSystemMenu, biHelp});
        }
        // From the popup, and from the bar in its menu mode.
        ASSERT_FALSE(own.TrackPopup(200, 150));
        // Down selects Help me and F1 asks its help; Alt down and up reach the bar's menu mode,
        // where F1 asks File's help with the same context 7.
        for (auto [msg, key] : {std::pair{WM_KEYDOWN, VK_DOWN}, {WM_KEYDOWN, VK_F1}, {WM_SYSKEYDOWN, VK_MENU},
                                {WM_SYSKEYUP, VK_MENU}, {WM_KEYDOWN, VK_F1}}) {
            PostTo(form->Handle(), msg, key);
            Pump();
        }
        // Exactly two requests per pass, both of the command that pass expects.
        EXPECT_EQ(asked, (std::vector<UINT>{want, want}));
        asked.clear();
    }
    Application->HelpDispatcher = nullptr;
    Application->SetHelpFile("");
}

TEST_F(KeysFixture, AMenuOpenedWhileAnotherProgramIsActiveBringsThisOneForward) {
    test::OtherProgramWindow other;
    SetForegroundWindow(other.Handle());
    Pump();
    // Another program's window is in front, so this form is inactive when the menu opens.
    ASSERT_FALSE(form->Active());
    TPopupMenu2000 own(form);
    Add(own.Items(), "&One");
    ASSERT_FALSE(own.TrackPopup(200, 150));
    // Opening the menu brought this program's application window to the foreground.
    EXPECT_EQ(GetForegroundWindow(), Application->Handle());
    CloseActiveMenus(true);
}

// Records the wParam of each WM_NCACTIVATE the form receives, then passes the message on; wraps
// any form class and keeps its constructors.
template <class F>
struct NcActivateSpy : F {
    using F::F;
    std::vector<WPARAM> Nc;
    void WndProc(TMessage& M) override {
        if (M.Msg == WM_NCACTIVATE) Nc.push_back(M.WParam);
        F::WndProc(M);
    }
};

template <class F>
F* ShownAt(F* Form, int Top) {
    // Runs AfterConstruction, places the form 300 x 200 at x 560 and the given top, shows it, and
    // returns it for chaining.
    Form->AfterConstruction();
    Form->SetBounds(560, Top, 300, 200);
    Form->Show();
    return Form;
}

TEST_F(KeysFixture, TheActivationAndFocusAMenuIsOfferedGoToItsForm) {
    auto* owner = ShownAt(new NcActivateSpy<TForm>(nullptr), 100);
    auto* frame = ShownAt(new NcActivateSpy<TMDIFrameForm>(nullptr), 400);
    auto* doc = ShownAt(new TMDIChildForm(nullptr, frame), 0);
    // Owned by the forms, freed with them.
    auto* own = new TPopupMenu2000(owner);
    auto* docs = new TPopupMenu2000(doc);
    Add(own->Items(), "&One");
    Add(docs->Items(), "&Two");
    // Still sliding in, the menu hands the focus offered to its form, and
    // so the activation a click offers (it takes none).
    ASSERT_FALSE(own->TrackPopup(600, 150));
    for (UINT msg : {WM_SETFOCUS, WM_MOUSEACTIVATE}) {
        SetForegroundWindow(form->Handle());
        // For WM_MOUSEACTIVATE the lParam carries a client-area hit and a left press; WM_SETFOCUS
        // ignores it.
        LRESULT r = SendMessage(own->Window()->Handle(), msg, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        EXPECT_EQ(GetActiveWindow(), owner->Handle()) << msg;
        // The mouse activation is refused with MA_NOACTIVATE; in both cases the owner form ends up
        // active.
        EXPECT_TRUE(msg == WM_SETFOCUS || r == MA_NOACTIVATE);
    }
    // Activated all the same, a menu keeps its form's caption active; a
    // document's, its frame's.
    for (auto [menu, spy] : {std::pair{own, &owner->Nc}, std::pair{docs, &frame->Nc}}) {
        ASSERT_FALSE(menu->TrackPopup(600, 150));
        spy->clear();
        SendMessage(menu->Window()->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
        // Exactly one WM_NCACTIVATE TRUE: the owner form's for its own menu, the MDI frame's for
        // the document's menu.
        EXPECT_EQ(*spy, std::vector<WPARAM>{TRUE});
    }
    CloseActiveMenus(true);
    // The document is freed before its frame, and the frame before the owner; each form frees the
    // menus it owns.
    for (TCustomForm* f : std::initializer_list<TCustomForm*>{doc, frame, owner}) TCustomForm::Free(f);
    Pump();
}

TEST_F(KeysFixture, AChosenHiddenItemShowsTheHiddenDividerBeyondItsHiddenNeighbours) {
    struct Case {
        bool NeighbourHidden, DividerShown;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        TPopupMenu2000 own(form);
        own.Options().Animation = anNone;
        Add(own.Items(), "&Top");
        TMenuItem2000* divider = Add(own.Items(), "-");
        divider->SetHidden(true);
        TMenuItem2000* neighbour = Add(own.Items(), "&Near");
        neighbour->SetHidden(c.NeighbourHidden);
        TMenuItem2000* chosen = Add(own.Items(), "&Chosen");
        chosen->SetHidden(true);
        ASSERT_FALSE(own.TrackPopup(200, 150));
        // Expanding shows the hidden items, so the letter C can reach Chosen.
        own.Window()->Expand();
        Pump();
        PostMessage(own.Window()->Handle(), WM_KEYDOWN, 'C', 1);
        Pump();
        // Choosing a hidden item shows it from then on.
        EXPECT_FALSE(chosen->Hidden());
        // The hidden divider is shown only when every item between it and Chosen is hidden: with
        // Near hidden it appears, with Near visible it stays hidden.
        EXPECT_EQ(!divider->Hidden(), c.DividerShown) << c.NeighbourHidden;
        EXPECT_EQ(neighbour->Hidden(), c.NeighbourHidden);
        CloseActiveMenus(true);
        Pump();
    }
}

}  // namespace
}  // namespace bramble
