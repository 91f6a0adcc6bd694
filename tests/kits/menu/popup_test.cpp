// The kit's popup menu driven by posted messages: keys and mouse, submenus,
// hidden items and their saved state, outside clicks, placement, the
// modal loop's end, and a picture of an open menu.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>

#include "kits/menu/menu_form.h"
#include "kits/menu/menustate.h"
#include "kits/menu/popupmenu.h"
#include "ui/comctrls.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

// Tests of the kit's popup menu driven from the message queue: keys and mouse messages are posted
// and Pump processes them. MenuFixture turns state saving on, shows a form and builds a menu named
// TestMenu with New, Open, Save, a divider, a hidden UUEncode, a View submenu of two radio items,
// a disabled Print, another divider and Exit; each item added through Add logs its caption into
// clicked when clicked. TrackPopup returns with the menu still open, so messages are posted and
// pumped afterwards; Popup runs its own modal loop, so its keys are queued before it is called.
// Saved item states live in the registry under a key named from the menu, which some tests delete
// first.
struct MenuFixture : test::MenuFormTest {
    TPopupMenu2000* menu = nullptr;
    TMenuItem2000 *open = nullptr, *save = nullptr, *uue = nullptr, *view = nullptr, *icons = nullptr,
                  *details = nullptr, *exitItem = nullptr, *disabled = nullptr;
    std::vector<std::string> clicked;

    // Builds an item owned by the form and appends it to Parent. Name is what a saved state is
    // keyed by, so only named items can be saved. Caption is captured by value, so the click log
    // stays right after the string argument is gone.
    TMenuItem2000* Add(TMenuItem* Parent, const std::string& Caption, const std::string& Name = "") {
        auto* i = new TMenuItem2000(form);
        i->SetCaption(Caption);
        i->SetName(Name);
        i->OnClick = [this, Caption](TObject*) { clicked.push_back(Caption); };
        Parent->Add(i);
        return i;
    }

    void SetUp() override {
        // State saving is switched on before the menu is built, so choosing a hidden item writes
        // its state.
        SetStateSaving(true);
        NewShownForm(400, 300);
        menu = new TPopupMenu2000(form);
        menu->SetName("TestMenu");
        menu->Options().Animation = anNone;
        TMenuItem* root = menu->Items();
        Add(root, "&New");
        open = Add(root, "&Open...");
        save = Add(root, "&Save", "Save1");
        Add(root, "-");
        uue = Add(root, "&UUEncode...", "UUEncode1");
        // A hidden item gets a row only once the menu is expanded, and its presence gives the
        // window an expand button.
        uue->SetHidden(true);
        view = Add(root, "&View");
        icons = Add(view, "&Icons");
        icons->SetRadioItem(true);
        icons->SetChecked(true);
        details = Add(view, "&Details");
        details->SetRadioItem(true);
        disabled = Add(root, "&Print");
        disabled->SetEnabled(false);
        Add(root, "-");
        exitItem = Add(root, "E&xit");
        Pump();
    }


    // Unlike the look tests this Key does not pump, so several keys can be queued before a Popup's
    // modal loop or handled by one Pump.
    void Key(WPARAM Vk) { PostMessage(form->Handle(), WM_KEYDOWN, Vk, 1); }
    TPopupMenu2000Form* Win() { return menu->Window(); }
    std::string SelectedCaption(TPopupMenu2000Form* W) {
        // Empty when nothing is selected; otherwise the caption with its & marker, as the
        // expectations write it.
        return W->Selected() >= 0 ? W->ShownItem(W->Selected())->Caption() : "";
    }
};

TEST_F(MenuFixture, KeysMoveWrapSkipAndChoose) {
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    ASSERT_TRUE(menu->IsFormOpen());
    // New, Open, Save, -, View, Print, -, Exit: the hidden UUEncode is out.
    EXPECT_EQ(Win()->ShownCount(), 8);
    // The hidden UUEncode gives the collapsed menu an expand button; with nothing hidden there is
    // none.
    EXPECT_TRUE(Win()->HasExpandButton());
    CloseActiveMenus(true);
    uue->SetHidden(false);
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    EXPECT_FALSE(Win()->HasExpandButton());
    Key(VK_UP);  // from nothing up: the last item
    Pump();
    EXPECT_EQ(SelectedCaption(Win()), "E&xit");
    Key(VK_DOWN);  // past the end: nothing, then the first
    Pump();
    EXPECT_EQ(Win()->Selected(), kNoItem);
    Key(VK_DOWN);
    Pump();
    EXPECT_EQ(SelectedCaption(Win()), "&New");
    Key(VK_DOWN);
    Key(VK_DOWN);
    // From New, three Downs pass Open and Save, then skip the divider to land on UUEncode.
    Key(VK_DOWN);  // the divider is skipped
    Pump();
    EXPECT_EQ(SelectedCaption(Win()), "&UUEncode...");
    Key(VK_DOWN);
    Pump();
    EXPECT_EQ(SelectedCaption(Win()), "&View");
    // Right opens View's submenu with its first item selected.
    Key(VK_RIGHT);
    Pump();
    ASSERT_NE(Win()->ChildForm(), nullptr);
    EXPECT_TRUE(Win()->ChildForm()->IsOpen());
    EXPECT_EQ(SelectedCaption(Win()->ChildForm()), "&Icons");
    // Left closes only the submenu; the main menu stays open.
    Key(VK_LEFT);
    Pump();
    EXPECT_FALSE(Win()->ChildForm()->IsOpen());
    EXPECT_TRUE(menu->IsFormOpen());
    Key(VK_ESCAPE);
    Pump();
    EXPECT_FALSE(menu->IsFormOpen());
    // Opening View may log its click; no other item may be clicked.
    EXPECT_TRUE(clicked.empty() || clicked == std::vector<std::string>{"&View"});
}

// An item's attached menu opens as its submenu, told which item opened
// it; an empty one shows "(Empty)", disabled.
TEST_F(MenuFixture, AnAttachedMenuOpensAsTheItemsSubmenu) {
    auto* tools = new TPopupMenu2000(form);
    Add(tools->Items(), "&Check");
    Add(tools->Items(), "&Repair");
    auto* none = new TPopupMenu2000(form);
    std::vector<TObject*> senders;
    // One handler logs the sender for both attached menus.
    tools->OnPopup = none->OnPopup = [&](TObject* Sender) { senders.push_back(Sender); };
    TMenuItem2000* withTools = Add(menu->Items(), "&Tools");
    withTools->SetAttachMenu(tools);
    TMenuItem2000* withNone = Add(menu->Items(), "&Nothing");
    withNone->SetAttachMenu(none);
    struct Case {
        TMenuItem2000* Item;
        std::vector<std::string> Shown;
        bool Enabled;
    } cases[] = {{withTools, {"&Check", "&Repair"}, true}, {withNone, {"(Empty)"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item->Caption());
        senders.clear();
        ASSERT_FALSE(menu->TrackPopup(200, 200));
        int at = -1;
        for (int i = 0; i < Win()->ShownCount(); ++i)
            if (Win()->ShownItem(i) == c.Item) at = i;
        ASSERT_GE(at, 0);
        // Selecting the found row directly and pressing Right opens that item's attached menu.
        Win()->SelectItem(at);
        Key(VK_RIGHT);
        Pump();
        TPopupMenu2000Form* child = Win()->ChildForm();
        ASSERT_TRUE(child && child->IsOpen());
        std::vector<std::string> shown;
        for (int i = 0; i < child->ShownCount(); ++i) shown.push_back(child->ShownItem(i)->Caption());
        EXPECT_EQ(shown, c.Shown);
        // Tools' first item is enabled; the "(Empty)" row of the empty menu is not.
        EXPECT_EQ(child->ShownItem(0)->Enabled(), c.Enabled);
        // OnPopup runs once, with the item that opened the attached menu as sender, not the menu
        // itself.
        EXPECT_EQ(senders, std::vector<TObject*>{c.Item});
        CloseActiveMenus(true);
        Pump();
    }
}

// The flags the window itself reads, each against the plain behaviour.
TEST_F(MenuFixture, TheWindowsFlags) {
    auto shows = [&](TMenuItem* Item) {
        for (int i = 0; i < Win()->ShownCount(); ++i)
            if (Win()->ShownItem(i) == Item) return i;
        return -1;
    };
    // Expanding first gives hidden items a row; then the item is selected and Return chooses it.
    auto choose = [&](TMenuItem* Item) {
        Win()->Expand();
        Pump();
        Win()->SelectItem(shows(Item));
        Key(VK_RETURN);
        Pump();
    };
    // Walks the whole menu with Down: whether the disabled item is ever selected.
    auto reachesDisabled = [&] {
        bool reached = false;
        // Collapsed, the menu here shows ten rows; with the empty stop after the last a cycle is
        // eleven Downs, so twelve visit every row.
        for (int i = 0; i < 12; ++i) {
            Key(VK_DOWN);
            Pump();
            reached = reached || (Win()->Selected() >= 0 && Win()->ShownItem(Win()->Selected()) == disabled);
        }
        return reached;
    };
    // A long caption and a long shortcut make the two alignment modes lay out rows of different
    // width.
    Add(menu->Items(), "A rather long caption of its own");
    TMenuItem2000* keyed = Add(menu->Items(), "&Go");
    keyed->SetShortCutList("Ctrl+Shift+F12");
    // Filled by each case's unset run, which comes before its set run.
    int plainWidth = 0;
    struct Case {
        const char* Name;
        T_LFM_Flag Flag;
        std::function<void(bool Set)> Run;
    } cases[] = {
        {"mfHiddenAsRegular: hidden items show without expanding", mfHiddenAsRegular,
         [&](bool set) {
             EXPECT_EQ(shows(uue) >= 0, set);
             EXPECT_EQ(Win()->HasExpandButton(), !set);
         }},
        {"mfNoChangeHidden: a chosen hidden item stays hidden", mfNoChangeHidden,
         [&](bool set) {
             // Without the flag choosing a hidden item unhides it; the item is hidden again
             // afterwards for the cases that follow.
             choose(uue);
             EXPECT_EQ(uue->Hidden(), set);
             uue->SetHidden(true);
         }},
        {"mfNoHighDisabled: a disabled item is not selected", mfNoHighDisabled,
         [&](bool set) { EXPECT_EQ(reachesDisabled(), !set); }},
        {"mfStandardAlign: the widest caption and the widest shortcut side by side", mfStandardAlign,
         [&](bool set) {
             RECT r = Win()->ItemRect(0);
             int width = r.right - r.left;
             // The unset run records the row width; the set run must be wider.
             if (!set) plainWidth = width;
             else EXPECT_GT(width, plainWidth);
         }},
    };
    for (const Case& c : cases)
        for (bool set : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (set ? "" : " (not set)"));
            // The flags are emptied each run, so only the case's own flag is ever set.
            menu->Options().Flags = {};
            if (set) menu->Options().Flags.insert(c.Flag);
            ASSERT_FALSE(menu->TrackPopup(200, 200));
            Pump();
            c.Run(set);
            CloseActiveMenus(true);
            Pump();
        }
}

// The saved states are keyed by the menu's Name alone: two forms' menus of
// one name share them; a menu without a name keeps and reads none.
TEST_F(MenuFixture, MenuStateKeysByTheMenusName) {
    {
        TRegistry r;
        r.SetRootKey(HKEY_CURRENT_USER);
        // Clears earlier runs' state for the shared name and for a nameless menu.
        r.DeleteKey(MenuOrderKeyName("Shared"));
        if (r.OpenKey(MenuOrderKeyName(""), false)) r.DeleteValue("Kept1");
    }
    // A second form with no owner, freed at the end of the test.
    TForm* other = new TForm(nullptr);
    other->AfterConstruction();
    struct Menu {
        TPopupMenu2000* Popup;
        TMenuItem2000* Item;
    };
    // Each menu gets one item named Kept1, so two menus' states meet under the same value name.
    auto make = [&](TForm* Owner, const std::string& Name) {
        auto* m = new TPopupMenu2000(Owner);
        m->SetName(Name);
        auto* i = new TMenuItem2000(Owner);
        i->SetName("Kept1");
        m->Items()->Add(i);
        return Menu{m, i};
    };
    Menu first = make(form, "Shared"), second = make(other, "Shared");
    first.Item->SetHidden(true);
    SaveMenuItemState(first.Item);
    LoadMenuState(second.Popup);
    // The menu of the other form loads what the first one saved, since only the name picks the
    // key.
    EXPECT_TRUE(second.Item->Hidden());

    Menu nameless = make(form, "");
    nameless.Item->SetHidden(true);
    SaveMenuItemState(nameless.Item);
    TRegistry r;
    r.SetRootKey(HKEY_CURRENT_USER);
    // Saving from a menu with no name leaves no Kept1 under the nameless key.
    EXPECT_FALSE(r.OpenKey(MenuOrderKeyName(""), false) && r.ValueExists("Kept1"));
    r.CloseKey();
    Menu again = make(form, "");
    LoadMenuState(again.Popup);
    // A fresh nameless menu reads nothing back, so its item stays visible.
    EXPECT_FALSE(again.Item->Hidden());
    TCustomForm::Free(other);
}

// The kit's paint and mouse-move pumps meet a WM_QUIT: it is posted again,
// once, with its code, and the pump ends.
TEST_F(MenuFixture, APumpMeetingWMQuitPostsItAgain) {
    struct Case {
        const char* Name;
        void (*Pump)();
    } cases[] = {{"paint", &ProcessPaintMessages}, {"mouse moves", &ProcessMouseMoveMessages}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Posted before the pump runs, with exit code 7.
        PostQuitMessage(7);
        c.Pump();
        MSG m{};
        ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        EXPECT_EQ(m.wParam, 7u);
        // Exactly one WM_QUIT is queued again: a second peek finds none.
        EXPECT_FALSE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
}

// The pointer over the window: resting two seconds on the expand button
// expands the menu; leaving the window drops a selection that opened
// nothing, and keeps one whose submenu is open.
TEST_F(MenuFixture, ThePointerRestingAndLeaving) {
    // The pointer goes back out of the way: the next tests' menus open here.
    struct PointerBack {
        ~PointerBack() { SetCursorPos(0, 0); }
    } back;
    // The pointer itself goes there: a move to where the last one was is
    // no move.
    auto moveTo = [&](POINT P) {
        // The real cursor is moved to the point in screen coordinates, while the posted move
        // carries client coordinates.
        POINT screen = P;
        ClientToScreen(Win()->Handle(), &screen);
        SetCursorPos(screen.x, screen.y);
        PostMessage(Win()->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(P.x, P.y));
        Pump();
    };
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    Pump();
    ASSERT_TRUE(Win()->HasExpandButton());
    RECT client;
    GetClientRect(Win()->Handle(), &client);
    // Timed from before the move, so the two-second rest is measured in full; 1900 ms leaves room
    // for the tick counter's coarse steps.
    DWORD start = GetTickCount();
    // A point 9 pixels above the client's bottom edge, which the next check requires to be the
    // expand button.
    moveTo({client.right / 2, client.bottom - 9});
    EXPECT_EQ(Win()->Selected(), kExpandButton);
    EXPECT_TRUE(test::PumpUntil([&] { return Win()->Expanded(); }));
    EXPECT_GE(GetTickCount() - start, 1900u);

    struct Case {
        TMenuItem* Item;
        bool OpenIt;
        bool Kept;
    } cases[] = {{open, false, false}, {view, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item->Caption());
        int row = -1;
        for (int i = 0; i < Win()->ShownCount(); ++i)
            if (Win()->ShownItem(i) == c.Item) row = i;
        RECT r = Win()->ItemRect(row);
        moveTo({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        ASSERT_EQ(Win()->Selected(), row);
        if (c.OpenIt) {
            Key(VK_RIGHT);
            Pump();
            ASSERT_TRUE(Win()->ChildForm() && Win()->ChildForm()->IsOpen());
        }
        // The leave is posted directly rather than produced by moving the pointer.
        PostMessage(Win()->Handle(), WM_MOUSELEAVE, 0, 0);
        Pump();
        EXPECT_EQ(Win()->Selected(), c.Kept ? row : kNoItem);
        // The submenu is closed so the next case starts with none open.
        if (c.OpenIt) {
            Key(VK_LEFT);
            Pump();
        }
    }
}

TEST_F(MenuFixture, PopupReturnsAfterTheCommandRunsLast) {
    std::vector<std::string> order;
    menu->OnMenuCommand = [&](TObject*) { order.push_back("command"); };
    save->OnClick = [&](TObject*) {
        order.push_back(menu->IsFormOpen() ? "click while open" : "click");
    };
    // Queued before Popup: three Downs reach Save, and Return chooses it inside the modal loop.
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    menu->Popup(200, 200);
    // OnMenuCommand runs first and the item's click after it, by which time the window is already
    // closed.
    EXPECT_EQ(order, (std::vector<std::string>{"command", "click"}));
    EXPECT_FALSE(menu->IsFormOpen());
    EXPECT_EQ(ActivePopup(), nullptr);
}

TEST_F(MenuFixture, AcceleratorsAndFirstLetters) {
    // X is Exit's underlined letter, queued so the modal loop chooses Exit and returns.
    Key('X');
    menu->Popup(200, 200);
    EXPECT_EQ(clicked, std::vector<std::string>{"E&xit"});
    clicked.clear();
    // A disabled item's accelerator does nothing; the menu stays.
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    // P is the underlined letter of the disabled Print.
    Key('P');
    Pump();
    EXPECT_TRUE(menu->IsFormOpen());
    EXPECT_TRUE(clicked.empty());
}

TEST_F(MenuFixture, F1ShowsTheSelectedItemsHelp) {
    std::vector<ULONG_PTR> asked;
    Application->SetHelpFile("bramble.hlp");
    // The dispatcher catches the help request and logs its data in place of opening any help.
    Application->HelpDispatcher = [&](UINT, ULONG_PTR Data) {
        asked.push_back(Data);
        return true;
    };
    open->SetHelpContext(42);
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    Key(VK_DOWN);
    Key(VK_F1);  // New has none: nothing happens
    Key(VK_DOWN);
    // Open is selected now and its help context, 42, is the only one asked for; afterwards the
    // menu is closed.
    Key(VK_F1);
    Pump();
    Application->HelpDispatcher = nullptr;
    Application->SetHelpFile("");
    EXPECT_EQ(asked, std::vector<ULONG_PTR>{42});
    EXPECT_FALSE(menu->IsFormOpen());
}

TEST_F(MenuFixture, CloseQueryKeepsTheMenuOpen) {
    bool allow = false;
    // The handler's answer decides whether choosing an item may close the menu.
    menu->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    Key(VK_DOWN);
    // Return chooses New while the handler refuses, so the menu must stay open.
    Key(VK_RETURN);
    Pump();
    EXPECT_TRUE(menu->IsFormOpen());
    allow = true;
    Key(VK_RETURN);
    Pump();
    EXPECT_FALSE(menu->IsFormOpen());
}

TEST_F(MenuFixture, HiddenItemsExpandAndTheChoiceIsSaved) {
    {
        TRegistry r;
        r.SetRootKey(HKEY_CURRENT_USER);
        // Removes earlier runs' saved state so the value read below comes from this run.
        r.DeleteKey(MenuOrderKeyName("TestMenu"));
    }
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    // Down past the last item expands.
    Key(VK_UP);
    // Up selects Exit; Down past the last item expands the menu here, where an item is hidden.
    Key(VK_DOWN);
    Pump();
    EXPECT_TRUE(Win()->Expanded());
    ASSERT_EQ(Win()->ShownCount(), 9);
    int at = -1;
    for (int i = 0; i < Win()->ShownCount(); ++i)
        if (Win()->ShownItem(i) == uue) at = i;
    ASSERT_GE(at, 0);
    RECT r = Win()->ItemRect(at);
    LPARAM pos = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The pointer is put elsewhere so the posted move counts as a move to a new place.
    SetCursorPos(0, 0);
    PostMessage(Win()->Handle(), WM_MOUSEMOVE, 0, pos);
    // A click on UUEncode chooses it: the menu closes, the item is unhidden and its state is saved
    // as Hidden=0 under its name.
    PostMessage(Win()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, pos);
    PostMessage(Win()->Handle(), WM_LBUTTONUP, 0, pos);
    Pump();
    EXPECT_FALSE(menu->IsFormOpen());
    EXPECT_FALSE(uue->Hidden());
    TRegistry reg;
    ASSERT_TRUE(OpenMenuOrderKey(reg, "TestMenu"));
    EXPECT_EQ(reg.ReadString("UUEncode1"), "Hidden=0");
    // Loading reads the state back; a bad value leaves it; a long one is ignored.
    reg.WriteString("UUEncode1", "Hidden=1");
    reg.WriteString("Save1", "Hidden=x");
    reg.CloseKey();
    LoadMenuState(menu);
    EXPECT_TRUE(uue->Hidden());
    EXPECT_FALSE(save->Hidden());
    // A new showing starts collapsed again.
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    EXPECT_FALSE(Win()->Expanded());
    // Ctrl+Down expands too.
    BYTE keys[256];
    GetKeyboardState(keys);
    // The thread's key state shows Ctrl held, so the posted Down is handled as Ctrl+Down; the
    // state is restored right after.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    Key(VK_DOWN);
    Pump();
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(Win()->Expanded());
}

// A plain menu given to an item opens on a right click as the platform's
// own menu; its OnPopup hears of it once, told the item.
TEST_F(MenuFixture, APlainMenuOnAnItemTellsItsOnPopupOnce) {
    // A plain kit menu on the stack, given to Open as its right-click menu.
    T_LFM_PopupMenu plain(form);
    auto* forget = new TMenuItem(form);
    forget->SetCaption("&Forget");
    plain.Items()->Add(forget);
    open->SetPopupMenu(&plain);
    std::vector<TObject*> senders;
    plain.OnPopup = [&](TObject* Sender) {
        senders.push_back(Sender);
        // The platform's menu loop holds the test's: end it once it runs.
        test::WhenReady(
            [] {
                GUITHREADINFO g{};
                g.cbSize = sizeof(g);
                // GUI_INMENUMODE is set while the thread runs the platform's menu loop.
                return GetGUIThreadInfo(GetCurrentThreadId(), &g) && (g.flags & GUI_INMENUMODE);
            },
            [] { EndMenu(); });
    };
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    RECT r = Win()->ItemRect(1);
    // Row 1 is Open.
    ASSERT_EQ(Win()->ShownItem(1), open);
    LPARAM pos = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessage(Win()->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, pos);
    PostMessage(Win()->Handle(), WM_RBUTTONUP, 0, pos);
    // Pumps until OnPopup has run, which happens only once the right click has been handled.
    ASSERT_TRUE(test::PumpUntil([&] { return !senders.empty(); }));
    Pump();
    EXPECT_EQ(senders, (std::vector<TObject*>{open}));
    // Detached before the stack menu goes out of scope.
    open->SetPopupMenu(nullptr);
}

TEST_F(MenuFixture, AllHiddenExpandsItselfAndEmptyIsTransient) {
    auto* only = new TPopupMenu2000(form);
    only->Options().Animation = anNone;
    auto* a = Add(only->Items(), "A");
    a->SetHidden(true);
    ASSERT_FALSE(only->TrackPopup(100, 100));
    // Its only item is hidden, yet the menu shows one row: it expands itself.
    EXPECT_EQ(only->Window()->ShownCount(), 1);
    CloseActiveMenus(true);

    auto* empty = new TPopupMenu2000(form);
    empty->Options().Animation = anNone;
    // Queued so the modal loop started by Popup below ends at once.
    PostMessage(form->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_FALSE(empty->TrackPopup(100, 100));
    ASSERT_EQ(empty->Window()->ShownCount(), 1);
    EXPECT_EQ(empty->Window()->ShownItem(0)->Caption(), "(Empty)");
    EXPECT_FALSE(empty->Window()->ShownItem(0)->Enabled());
    empty->Popup(100, 100);
    // The "(Empty)" row is never added to the menu's items.
    EXPECT_EQ(empty->Items()->Count(), 0);
}

TEST_F(MenuFixture, OutsideClickClosesAndKeysArePeekedOnce) {
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    Key(VK_DOWN);
    MSG m;
    // Looked at without removal, then taken: handled once.
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    Pump();
    // One Down handled once selects New, not Open.
    EXPECT_EQ(SelectedCaption(Win()), "&New");
    // A press on the form at (5, 5), outside the menu, closes it.
    PostMessage(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Pump();
    EXPECT_FALSE(menu->IsFormOpen());
    EXPECT_EQ(ActivePopup(), nullptr);
}

TEST_F(MenuFixture, APressOnTheOpenerClosesAndComesAfterPopupReturns) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(250, 200, 80, 25);
    Pump();
    menu->SetPopupComponent(button);
    HWND bh = button->Handle();
    RECT br;
    GetWindowRect(bh, &br);
    // The pointer rests over the button that opened the menu.
    SetCursorPos((br.left + br.right) / 2, (br.top + br.bottom) / 2);
    // The press on the opener arrives while the menu is open.
    menu->OnPopup = [&](TObject*) { PostMessage(bh, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); };
    menu->Popup(100, 100);
    EXPECT_FALSE(menu->IsFormOpen());
    // The press was put back: the opener sees it only now (and drops it).
    MSG m;
    // After Popup returns the press is still queued for the button.
    EXPECT_TRUE(PeekMessage(&m, bh, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
}

TEST_F(MenuFixture, QuitEndsTheModalLoopAndIsPostedAgain) {
    // Queued before Popup, so its modal loop meets it at once.
    PostQuitMessage(7);
    menu->Popup(200, 200);
    EXPECT_FALSE(menu->IsFormOpen());
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The loop put the quit back with its code, 7.
    EXPECT_EQ(m.wParam, 7u);
}

TEST_F(MenuFixture, FreedDuringItsCommandIsNotTouched) {
    save->OnClick = [&](TObject*) {
        // Save's click frees the menu from inside its own command.
        delete menu;
        menu = nullptr;
    };
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_DOWN);
    Key(VK_RETURN);
    // A local copy keeps the pointer for the call, since the click sets menu to null.
    TPopupMenu2000* m = menu;
    m->Popup(200, 200);
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(ActivePopup(), nullptr);
}

TEST_F(MenuFixture, PlacedInsideTheWorkAreaAtTheCorner) {
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    // Opened 5 pixels from the work area's bottom-right corner, so the menu must open upward and
    // stay inside.
    ASSERT_FALSE(menu->TrackPopup(work.right - 5, work.bottom - 5));
    RECT r;
    GetWindowRect(Win()->Handle(), &r);
    EXPECT_TRUE(Win()->OpensUp());
    EXPECT_GE(r.left, work.left);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_GE(r.top, work.top);
    // A submenu near the right edge opens on the left of its parent.
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_RIGHT);
    Pump();
    ASSERT_NE(Win()->ChildForm(), nullptr);
    ASSERT_TRUE(Win()->ChildForm()->IsOpen());
    RECT c;
    GetWindowRect(Win()->ChildForm()->Handle(), &c);
    EXPECT_TRUE(Win()->ChildForm()->OpensLeft());
    EXPECT_LT(c.left, r.left);
}

TEST_F(MenuFixture, AnimatedShowingEndsAtFullSize) {
    for (T_LFM_Animation a : {anVSlide, anHSlide, anUnfold, anFadeIn, anSmart, anPopup, anRandom}) {
        menu->Options().Animation = a;
        ASSERT_FALSE(menu->TrackPopup(300, 300));
        // Pumps until the animation has finished.
        test::PumpUntil([&] { return !Win()->Showing(); });
        RECT r;
        GetWindowRect(Win()->Handle(), &r);
        // Any animation must end at a full-size window, here wider than 60 and taller than 100
        // pixels.
        EXPECT_GT(r.right - r.left, 60) << int(a);
        EXPECT_GT(r.bottom - r.top, 100) << int(a);
        CloseActiveMenus(true);
    }
}

TEST_F(MenuFixture, SmartAndPopupPlayTheirKindAndLeaveTheWindowSlidingSideways) {
    // Each showing takes the options' kind again: the smart one grows
    // downward, the pop-up one sideways too.
    for (T_LFM_Animation a : {anSmart, anSmart, anPopup, anPopup}) {
        menu->Options().Animation = a;
        ASSERT_FALSE(menu->TrackPopup(300, 300));
        RECT start, end;
        GetWindowRect(Win()->Handle(), &start);
        test::PumpUntil([&] { return !Win()->Showing(); });
        GetWindowRect(Win()->Handle(), &end);
        EXPECT_LT(start.bottom - start.top, end.bottom - end.top) << a;
        EXPECT_EQ(start.right - start.left < end.right - end.left, a == anPopup) << a;
        // After either kind the window reads horizontal sliding.
        EXPECT_EQ(Win()->Animation(), anHSlide) << a;
        CloseActiveMenus(true);
    }
}

TEST_F(MenuFixture, ScreenshotOfAnOpenMenuAndSubmenu) {
    menu->Options().Title.Visible = true;
    menu->Options().Title.Text = "Bramble";
    menu->Options().Title.Width = 24;
    menu->Options().Title.Font.SetSize(12);
    icons->SetChecked(true);
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    // Three Ups select View and Right opens its submenu, as in the placement test.
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_RIGHT);
    Pump(10);
    ASSERT_TRUE(Win()->ChildForm() && Win()->ChildForm()->IsOpen());
    RECT r;
    GetWindowRect(Win()->Handle(), &r);
    TBitmap b(r.right - r.left, r.bottom - r.top);
    Win()->PaintTo(b.Canvas().Handle());
    b.SaveToFile(test::ArtifactsDir() + "\\menu-open-print.bmp");
    RECT cr;
    GetWindowRect(Win()->ChildForm()->Handle(), &cr);
    TBitmap sub(cr.right - cr.left, cr.bottom - cr.top);
    Win()->ChildForm()->PaintTo(sub.Canvas().Handle());
    sub.SaveToFile(test::ArtifactsDir() + "\\menu-sub-print.bmp");
    // Expanded, the hidden item shows dithered.
    CloseActiveMenus(true);
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    Win()->Expand();
    Pump(5);
    GetWindowRect(Win()->Handle(), &r);
    TBitmap e(r.right - r.left, r.bottom - r.top);
    Win()->PaintTo(e.Canvas().Handle());
    e.SaveToFile(test::ArtifactsDir() + "\\menu-expanded-print.bmp");
    CloseActiveMenus(true);
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_RIGHT);
    Pump(10);
    // The selected item is highlighted; the frame is drawn.
    COLORREF hl = GetSysColor(COLOR_HIGHLIGHT);
    RECT sel = Win()->ItemRect(Win()->Selected());
    // Picture b was taken with View selected, and View is selected again now; its row must show
    // the highlight colour.
    EXPECT_EQ(test::PixelAt(b, sel.left + 3, (sel.top + sel.bottom) / 2), hl);
    Pump(5);
}

TEST_F(MenuFixture, HoverOpensTheSubmenuAfterAPause) {
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    int at = -1;
    for (int i = 0; i < Win()->ShownCount(); ++i)
        if (Win()->ShownItem(i) == view) at = i;
    ASSERT_GE(at, 0);
    RECT r = Win()->ItemRect(at);
    // The pointer is put elsewhere so the posted move counts as a real move.
    SetCursorPos(1, 1);
    PostMessage(Win()->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    // Only the move is taken: a loop that ran on (a loaded machine can
    // take the pause over in it) would see the submenu's timer too.
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, Win()->Handle(), WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    DispatchMessage(&m);
    // The move selects View at once; the submenu waits for the pause.
    EXPECT_EQ(Win()->Selected(), at);
    EXPECT_FALSE(Win()->ChildForm() && Win()->ChildForm()->IsOpen());
    auto subOpen = [&] { return Win()->ChildForm() && Win()->ChildForm()->IsOpen(); };
    test::PumpUntil(subOpen);
    ASSERT_TRUE(subOpen());
    // The opened submenu shows View's own items.
    EXPECT_EQ(Win()->ChildForm()->Items(), view);
}

TEST_F(MenuFixture, TallMenusFitAndScrollToTheSelection) {
    auto* tall = new TPopupMenu2000(form);
    tall->Options().Animation = anNone;
    // 150 rows are far taller than any work area, so the window must be cut to fit and scroll.
    for (int i = 0; i < 150; ++i) Add(tall->Items(), "Setup entry " + std::to_string(i) + ".inf");
    ASSERT_FALSE(tall->TrackPopup(100, 100));
    RECT work;
    SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
    RECT w;
    GetWindowRect(tall->Window()->Handle(), &w);
    EXPECT_LE(w.bottom - w.top, work.bottom - work.top);
    EXPECT_GE(w.top, work.top);
    EXPECT_LE(w.bottom, work.bottom);
    // The last item, chosen from the keyboard, comes into view.
    PostMessage(form->Handle(), WM_KEYDOWN, VK_UP, 1);
    Pump();
    ASSERT_EQ(tall->Window()->Selected(), 149);
    RECT last = tall->Window()->ItemRect(149);
    // The selected row must be scrolled fully inside the client area.
    EXPECT_GT(last.top, 0);
    EXPECT_LE(last.bottom, w.bottom - w.top);
    // Hit testing uses the scrolled layout: a point in row 149's middle finds 149.
    EXPECT_EQ(tall->Window()->ItemAtPos(20, (last.top + last.bottom) / 2), 149);
}

TEST_F(MenuFixture, StateReadsAreBoundedAndNamelessItemsAreNotSaved) {
    TRegistry reg;
    ASSERT_TRUE(OpenMenuOrderKey(reg, "TestMenu"));
    // Over 5000 characters; a read this long is ignored, so the item keeps its current state.
    reg.WriteString("UUEncode1", std::string(5000, 'x') + "Hidden=0");
    reg.CloseKey();
    uue->SetHidden(true);
    LoadMenuState(menu);
    EXPECT_TRUE(uue->Hidden());
    // An item without a name writes nothing.
    auto* nameless = Add(menu->Items(), "Nameless");
    nameless->SetHidden(true);
    SaveMenuItemState(nameless);
    ASSERT_TRUE(OpenMenuOrderKey(reg, "TestMenu"));
    EXPECT_FALSE(reg.ValueExists(""));
}

// An item whose action turns it off when asked.
class ActionGatedItem : public TMenuItem2000 {
public:
    using TMenuItem2000::TMenuItem2000;
    bool allow = true;
    // Sets the item's enabled state from allow whenever the action is asked first.
    void InitiateAction() override { SetEnabled(allow); }
};

TEST_F(MenuFixture, ShortCutsAskTheActionFirst) {
    auto* gated = new ActionGatedItem(form);
    gated->SetCaption("Gated");
    gated->SetShortCutList("F9");
    int runs = 0;
    gated->OnClick = [&](TObject*) { ++runs; };
    menu->Items()->Add(gated);
    EXPECT_TRUE(KeyMatchesShortCut(VK_F9, menu->Items()));
    // F9 matches and runs the click once.
    EXPECT_EQ(runs, 1);
    gated->allow = false;
    // With the action refusing, the key still matches but the click does not run.
    EXPECT_TRUE(KeyMatchesShortCut(VK_F9, menu->Items()));
    EXPECT_EQ(runs, 1);
    // Spelt differently, the same key.
    save->SetShortCutList("shift+del ; ctrl+s");
    // Spaces, letter case and the separator are normalised when the list is stored.
    EXPECT_EQ(save->StoredShortCutList(), "Shift+Del;Ctrl+S");
    EXPECT_EQ(save->FirstShortCutText(), "Shift+Del");
    EXPECT_TRUE(KeyMatchesShortCut(scShift | VK_DELETE, menu->Items()));
    // The Shift modifier is part of the match, so a bare Delete finds nothing.
    EXPECT_FALSE(KeyMatchesShortCut(VK_DELETE, menu->Items()));
    EXPECT_THROW(save->SetShortCutList("Ctrl+Foo"), Exception);
    // A bad name throws and leaves the stored list as it was.
    EXPECT_EQ(save->StoredShortCutList(), "Shift+Del;Ctrl+S");
    // Set to none on purpose: the standard command's shortcut is gone.
    auto* copy = Add(menu->Items(), "&Copy");
    // A "&Copy" caption brings the standard command's shortcut and hint.
    EXPECT_EQ(copy->FirstShortCutText(), "Ctrl+C");
    EXPECT_EQ(copy->KitHint(), "Copies the selection to the clipboard");
    copy->SetShortCutList("");
    copy->SetHint("");
    EXPECT_EQ(copy->FirstShortCutText(), "");
    EXPECT_EQ(copy->StoredShortCutList(), "\x01");
    EXPECT_EQ(copy->KitHint(), "");
}

TEST_F(MenuFixture, DraggableMenusTearOffAndCloseWithTheirMenu) {
    menu->Options().Draggable = true;
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    // With Draggable a handle strip lies above the rows: (30, 6) hits it and row 0 starts at 12 or
    // lower.
    EXPECT_EQ(Win()->ItemAtPos(30, 6), kDragHandle);
    EXPECT_GE(Win()->ItemRect(0).top, 12);
    RECT r;
    GetWindowRect(Win()->Handle(), &r);
    TBitmap b(r.right - r.left, r.bottom - r.top);
    Win()->PaintTo(b.Canvas().Handle());
    b.SaveToFile(test::ArtifactsDir() + "\\menu-draggable-print.bmp");
    // A press on the handle tears the menu off: the popup closes and one floating window takes its
    // place.
    PostMessage(Win()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 6));
    Pump();
    EXPECT_FALSE(menu->IsFormOpen());
    ASSERT_EQ(menu->FloatingCount(), 1);
    TPopupMenu2000Form* f = menu->FloatingWindow(0);
    HWND fw = f->Handle();
    EXPECT_TRUE(IsWindowVisible(fw));
    char caption[64] = {};
    GetWindowTextA(fw, caption, sizeof(caption));
    EXPECT_STREQ(caption, "LFM/2000 Menu");
    // The floating window has no drag handle of its own.
    EXPECT_NE(f->ItemAtPos(30, 6), kDragHandle);
    {
        RECT fr;
        GetWindowRect(fw, &fr);
        HDC screen = GetDC(nullptr);
        TBitmap shot(fr.right - fr.left, fr.bottom - fr.top);
        // Copied from the screen, since the floating window is shown as a window of its own.
        BitBlt(shot.Canvas().Handle(), 0, 0, shot.Width(), shot.Height(), screen, fr.left, fr.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
        shot.SaveToFile(test::ArtifactsDir() + "\\menu-floating.bmp");
    }
    // A command on the floating menu runs; the window stays.
    RECT ir = f->ItemRect(2);
    LPARAM pos = MAKELPARAM((ir.left + ir.right) / 2, (ir.top + ir.bottom) / 2);
    PostMessage(fw, WM_LBUTTONDOWN, MK_LBUTTON, pos);
    PostMessage(fw, WM_LBUTTONUP, 0, pos);
    Pump();
    // Row 2 is Save.
    EXPECT_EQ(clicked, std::vector<std::string>{"&Save"});
    EXPECT_TRUE(IsWindowVisible(fw));
    // An outside press leaves it; freeing the menu closes it.
    PostMessage(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    Pump();
    // An outside press leaves the floating window open.
    EXPECT_TRUE(IsWindowVisible(fw));
    delete menu;
    menu = nullptr;
    // Freeing the menu destroys its floating window.
    EXPECT_FALSE(IsWindow(fw));
}

TEST_F(MenuFixture, HintsGoToTheStatusBar) {
    auto* status = new TStatusBar(form);
    status->SetParent(form);
    status->SetSimplePanel(true);
    menu->SetStatusBar(status);
    // Only the part after the | reaches the status bar.
    open->SetHint("Short|Opens an&#160archive file");
    ASSERT_FALSE(menu->TrackPopup(200, 200));
    Key(VK_DOWN);
    Pump();
    // New has no hint of its own, so the standard command's hint is shown.
    EXPECT_EQ(status->SimpleText(), "Create a new document");  // the standard command's
    Key(VK_DOWN);
    Pump();
    EXPECT_EQ(status->SimpleText(), "Opens an archive file");
    Key(VK_ESCAPE);
    Pump();
    // Closing the menu clears the status text.
    EXPECT_EQ(status->SimpleText(), "");
}

}  // namespace
}  // namespace bramble
