/*
 * Tests for the menu kit: shortcut values and their text, hotkey markers in captions, the item
 * tree with its radio groups and index checks, items linked to actions, and how item changes reach
 * the Win32 menus that are already built. Each test builds its menus in code. Built menus are read
 * back through the Win32 menu calls by position or by each item's command id. The popup tests
 * either look inside the real modal menu loop through a timed check, or replace showing with a
 * subclass that only records where the menu would appear.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui/actions.h"
#include "ui/forms.h"
#include "ui/menus.h"
#include "ui/stdctrls.h"
#include "ui_support.h"

namespace bramble {
namespace {

// Text always lists modifiers as Shift, then Ctrl, then Alt, whatever order the set was given in.
// Parsing ignores case and accepts modifiers in any order. A missing key, an unknown key name or
// an empty string parses to 0, and 0 prints as an empty string.
TEST(Shortcuts, TextAndValuesConvertBothWays) {
    EXPECT_EQ(ShortCutToText(ShortCut('C', {ssCtrl})), "Ctrl+C");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_DELETE, {ssShift})), "Shift+Del");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_F3, {})), "F3");
    EXPECT_EQ(ShortCutToText(ShortCut('Z', {ssCtrl, ssShift})), "Shift+Ctrl+Z");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_F2, {ssAlt, ssShift})), "Shift+Alt+F2");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_INSERT, {})), "Ins");
    EXPECT_EQ(ShortCutToText(ShortCut(VK_RETURN, {})), "Enter");
    EXPECT_EQ(ShortCutToText(0), "");
    EXPECT_EQ(TextToShortCut("Ctrl+C"), ShortCut('C', {ssCtrl}));
    EXPECT_EQ(TextToShortCut("ctrl+shift+z"), ShortCut('Z', {ssCtrl, ssShift}));
    EXPECT_EQ(TextToShortCut("Alt+Shift+F2"), ShortCut(VK_F2, {ssAlt, ssShift}));
    EXPECT_EQ(TextToShortCut("F12"), ShortCut(VK_F12, {}));
    EXPECT_EQ(TextToShortCut("Del"), ShortCut(VK_DELETE, {}));
    EXPECT_EQ(TextToShortCut("Ctrl+"), 0);
    EXPECT_EQ(TextToShortCut("Ctrl+Foo"), 0);
    EXPECT_EQ(TextToShortCut(""), 0);
    // Each of these values printed and then parsed must give back the same value, which covers
    // numpad, back and function keys.
    for (TShortCut sc : {ShortCut('A', {ssCtrl}), ShortCut(VK_F11, {}), ShortCut(VK_NUMPAD5, {ssShift}),
                         ShortCut(VK_BACK, {ssAlt})})
        EXPECT_EQ(TextToShortCut(ShortCutToText(sc)), sc) << ShortCutToText(sc);
    EXPECT_EQ(ShortCut(0x1FF, {}), 0);  // not a key
}

// "&&" stands for a literal ampersand and is never a hotkey, and a lone trailing '&' is dropped.
// The hotkey is the character after a single '&', returned upper-cased ('x' gives 'X'). IsAccel
// matches only that marked character, so 'e' in "E&xit" is not an accelerator.
TEST(Shortcuts, HotkeysAreStrippedAndFound) {
    EXPECT_EQ(StripHotkey("&File"), "File");
    EXPECT_EQ(StripHotkey("Save && E&xit"), "Save & Exit");
    EXPECT_EQ(StripHotkey("trailing&"), "trailing");
    EXPECT_EQ(GetHotkey("Save && E&xit"), 'X');
    EXPECT_EQ(GetHotkey("A && B"), 0);
    EXPECT_EQ(GetHotkey(""), 0);
    EXPECT_TRUE(IsAccel('x', "E&xit"));
    EXPECT_FALSE(IsAccel('e', "E&xit"));
}

// The items are owned by a separate component, and the menu holds them only through Add, so
// deleting an item or freeing its owner are separate matters.
TEST(Menus, ItemsFormATreeWithRadioGroupsAndIndexChecks) {
    TComponent owner(nullptr);
    TPopupMenu menu(&owner);
    auto item = [&](const std::string& cap) {
        auto* m = new TMenuItem(&owner);
        m->SetCaption(cap);
        return m;
    };
    TMenuItem* view = item("&View");
    menu.Items()->Add(view);
    TMenuItem* report = item("&Report");
    TMenuItem* list = item("&List");
    TMenuItem* sep = item("-");
    TMenuItem* flat = item("&Flat");
    for (TMenuItem* m : {report, list, sep, flat}) view->Add(m);
    // Only Report and List share group 1 with AutoCheck on; the separator and Flat stay outside
    // the group.
    for (TMenuItem* m : {report, list}) {
        m->SetRadioItem(true);
        m->SetGroupIndex(1);
        m->SetAutoCheck(true);
    }
    report->SetChecked(true);
    // Clicking an AutoCheck radio item checks it and unchecks every other item of its group, so
    // Report loses its check.
    list->Click();
    EXPECT_TRUE(list->Checked());
    EXPECT_FALSE(report->Checked());
    flat->SetAutoCheck(true);
    // Flat is not a radio item, so each click toggles it: two clicks leave it unchecked.
    flat->Click();
    flat->Click();
    EXPECT_FALSE(flat->Checked());
    // Find matches the caption without its '&' and ignores case, so "list" finds "&List".
    EXPECT_EQ(view->Find("list"), list);
    EXPECT_EQ(list->MenuIndex(), 1);
    EXPECT_EQ(list->GetParentMenu(), &menu);
    EXPECT_TRUE(sep->IsLine());
    // Each misuse throws EMenuError: adding an item that already has a parent, making an item its
    // own ancestor, indexing past the count, and removing an item that is not a child.
    EXPECT_THROW(view->Add(report), EMenuError);     // already in a menu
    EXPECT_THROW(report->Add(view), EMenuError);     // its own ancestor
    EXPECT_THROW(view->Items(9), EMenuError);
    EXPECT_THROW(view->Remove(item("stray")), EMenuError);
    list->SetMenuIndex(0);
    EXPECT_EQ(view->Items(0), list);
    // Deleting an item takes it out of its parent: four children less Report leaves three.
    delete report;
    EXPECT_EQ(view->Count(), 3);
    // Command ids resolve to live items only; once Flat is freed, its old id finds nothing.
    EXPECT_EQ(FindMenuItemByCommand(list->Command()), list);
    UINT gone = flat->Command();
    delete flat;
    EXPECT_EQ(FindMenuItemByCommand(gone), nullptr);

    // The Win32 menu shows visible items with their shortcut text and state.
    list->SetShortCut(TextToShortCut("Ctrl+L"));
    list->SetEnabled(false);
    sep->SetVisible(false);
    // View is the only top item. In its submenu, Report and Flat are gone and the hidden separator
    // is left out, so List is the single row.
    HMENU h = menu.Handle();
    ASSERT_EQ(GetMenuItemCount(h), 1);
    HMENU sub = GetSubMenu(h, 0);
    ASSERT_EQ(GetMenuItemCount(sub), 1);
    char text[64] = {};
    GetMenuStringA(sub, 0, text, sizeof text, MF_BYPOSITION);
    // The row text is the caption, a tab, then the shortcut text.
    EXPECT_STREQ(text, "&List\tCtrl+L");
    EXPECT_TRUE(GetMenuState(sub, 0, MF_BYPOSITION) & MF_GRAYED);
    // The check comes from the earlier click on List.
    EXPECT_TRUE(GetMenuState(sub, 0, MF_BYPOSITION) & MF_CHECKED);
    // A disabled item's shortcut does nothing; an enabled one clicks.
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    // A shortcut of a disabled item is not handled. Once the item is enabled, the shortcut clicks
    // it once and DispatchCommand with its command id clicks it again, giving two clicks.
    EXPECT_FALSE(menu.IsShortCut(TextToShortCut("Ctrl+L")));
    list->SetEnabled(true);
    EXPECT_TRUE(menu.IsShortCut(TextToShortCut("Ctrl+L")));
    EXPECT_TRUE(menu.DispatchCommand(list->Command()));
    EXPECT_EQ(clicks, 2);
}

// A linked item takes the action's caption, enabled state and shortcut, and clicking it runs the
// action.
TEST(Menus, AnItemFollowsItsActionAndRunsIt) {
    TMenu menu(nullptr);
    auto* action = new TAction(nullptr);
    action->SetCaption("&Run");
    action->SetShortCut(ShortCut('R', {ssCtrl}));
    int runs = 0, own = 0;
    action->OnExecute = [&](TObject*) { ++runs; };
    auto* item = new TMenuItem(&menu);
    menu.Items()->Add(item);
    item->SetAction(action);
    EXPECT_EQ(item->Caption(), "&Run");
    // The action's own update reaches the item.
    action->OnUpdate = [&](TObject*) { action->SetEnabled(false); };
    // InitiateAction runs the action's OnUpdate, and the disabled state that handler sets shows on
    // the item.
    item->InitiateAction();
    EXPECT_FALSE(item->Enabled());
    action->OnUpdate = nullptr;
    action->SetEnabled(true);
    EXPECT_TRUE(menu.IsShortCut(ShortCut('R', {ssCtrl})));
    // The item's own handler goes first.
    item->OnClick = [&](TObject*) { ++own; };
    item->Click();
    // One run of the action and one run of the item's own handler give 1 * 10 + 1 = 11.
    EXPECT_EQ(runs * 10 + own, 11);
    // A freed action leaves the item as it was.
    delete action;
    EXPECT_EQ(item->Action(), nullptr);
    EXPECT_EQ(item->Caption(), "&Run");
    // Linked while the action loads: what the item has set stays.
    TAction loading(nullptr);
    // While the action is loading, linking does not copy its caption over the one the item already
    // has.
    loading.BeginLoading();
    loading.SetCaption("&Other");
    TMenuItem mine(nullptr);
    mine.SetCaption("&Mine");
    mine.SetAction(&loading);
    EXPECT_EQ(mine.Caption(), "&Mine");
}

// Every change in the table must show in the built Win32 menus while the bar, its drop-down and
// the Recent submenu keep their handles.
TEST(Menus, ItemChangesReachTheBuiltMenuInPlace) {
    auto* form = new TForm(nullptr);
    auto* menu = new TMainMenu(form);
    auto item = [&](TMenuItem* parent, const std::string& cap) {
        auto* m = new TMenuItem(form);
        m->SetCaption(cap);
        parent->Add(m);
        return m;
    };
    // File holds Open, Test and Recent at positions 0 to 2, and Recent holds first.zip, so
    // Recent's submenu is at position 2 of the drop-down.
    TMenuItem* file = item(menu->Items(), "&File");
    TMenuItem* open = item(file, "&Open");
    TMenuItem* test = item(file, "&Test");
    TMenuItem* recent = item(file, "&Recent");
    TMenuItem* first = item(recent, "first.zip");
    // The menu is attached before the form is constructed and shown, and the pump lets the menu
    // bar be built before its handles are read.
    form->SetMenu(menu);
    form->AfterConstruction();
    form->Show();
    test::Pump();
    const HMENU bar = GetMenu(form->Handle());
    const HMENU drop = GetSubMenu(bar, 0);
    const HMENU sub = GetSubMenu(drop, 2);
    ASSERT_TRUE(bar && drop && sub);
    // MF_BYCOMMAND also searches the submenus, so both helpers find any item through the bar.
    auto state = [&](TMenuItem* m) { return GetMenuState(bar, m->Command(), MF_BYCOMMAND); };
    auto text = [&](TMenuItem* m) {
        char t[64] = {};
        GetMenuStringA(bar, m->Command(), t, sizeof t, MF_BYCOMMAND);
        return std::string(t);
    };
    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool()> shows;
    };
    TMenuItem* added = nullptr;
    // The steps depend on their order: "show" undoes "hide", "move" and "delete" use the item that
    // "add below" made, and "delete" leaves only second.zip in Recent.
    const Change changes[] = {
        {"disable", [&] { test->SetEnabled(false); }, [&] { return (state(test) & MF_GRAYED) != 0; }},
        {"check", [&] { open->SetChecked(true); }, [&] { return (state(open) & MF_CHECKED) != 0; }},
        {"caption", [&] { test->SetCaption("&Check"); }, [&] { return text(test) == "&Check"; }},
        {"shortcut", [&] { open->SetShortCut(TextToShortCut("Ctrl+O")); },
         [&] { return text(open) == "&Open\tCtrl+O"; }},
        {"hide", [&] { open->SetVisible(false); }, [&] { return GetMenuItemCount(drop) == 2; }},
        {"show", [&] { open->SetVisible(true); }, [&] { return GetMenuItemCount(drop) == 3 && GetSubMenu(drop, 2) == sub; }},
        {"add below", [&] { added = item(recent, "second.zip"); }, [&] { return GetMenuItemCount(sub) == 2; }},
        {"move", [&] { added->SetMenuIndex(0); }, [&] { return GetMenuItemID(sub, 0) == added->Command(); }},
        {"delete", [&] { delete first; }, [&] { return GetMenuItemCount(sub) == 1; }},
        {"bar item", [&] { file->SetEnabled(false); }, [&] { return (state(file) & MF_GRAYED) != 0; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_TRUE(c.shows());
        // The same menus stand: nothing was rebuilt, nothing open destroyed.
        EXPECT_EQ(GetMenu(form->Handle()), bar);
        EXPECT_EQ(GetSubMenu(bar, 0), drop);
        EXPECT_TRUE(IsMenu(sub));
    }
    // An item that loses its last subitem is a plain item again.
    delete added;
    EXPECT_EQ(GetSubMenu(drop, 2), nullptr);
    EXPECT_FALSE(IsMenu(sub));
    TCustomForm::Free(form);
}

// The system's popup menu window, once it shows.
bool SystemPopupShown() {
    // The window is looked up by its system menu class name and counts only once it is visible.
    const HWND w = FindWindowA("#32768", nullptr);
    return w && IsWindowVisible(w);
}

// Popup runs a modal menu loop. The check registered with WhenReady fires from a timer inside that
// loop, changes the items, reads the open menu and ends the loop with EndMenu so that Popup
// returns.
TEST(Menus, AChangeWhileThePopupIsOpenLeavesTheOpenMenuStanding) {
    auto* form = new TForm(nullptr);
    form->AfterConstruction();
    auto* pm = new TPopupMenu(form);
    auto item = [&](const std::string& cap) {
        auto* m = new TMenuItem(form);
        m->SetCaption(cap);
        pm->Items()->Add(m);
        return m;
    };
    TMenuItem* extract = item("&Extract");
    // Install starts hidden, so the open menu first has one row; showing it while the menu is open
    // must make two.
    TMenuItem* hidden = item("&Install");
    hidden->SetVisible(false);
    form->Show();
    test::Pump();
    // Once the menu shows, the items change under it, then the menu ends.
    HMENU open = nullptr;
    bool shown = false, alive = false, same = false, greyed = false;
    int count = 0;
    test::WhenReady(SystemPopupShown, [&] {
        shown = SystemPopupShown();
        open = pm->Handle();
        extract->SetEnabled(false);
        hidden->SetVisible(true);
        alive = IsMenu(open) != FALSE;
        same = pm->Handle() == open;
        greyed = (GetMenuState(open, extract->Command(), MF_BYCOMMAND) & MF_GRAYED) != 0;
        count = GetMenuItemCount(open);
        EndMenu();
    });
    pm->Popup(100, 100);
    // open stays null when the timed check never ran inside the loop.
    ASSERT_NE(open, nullptr) << "the menu loop ended before the look inside it ran";
    EXPECT_TRUE(shown) << "the menu never showed";
    EXPECT_TRUE(alive);
    EXPECT_TRUE(same);
    EXPECT_TRUE(greyed);
    EXPECT_EQ(count, 2);
    TCustomForm::Free(form);
}

// The menu kit replaces showing: a popup whose Popup records the call.
class TRecordingPopup : public TPopupMenu {
public:
    using TPopupMenu::TPopupMenu;
    std::vector<TPoint> shown;
    void Popup(int X, int Y) override {
        DoPopup(this);
        shown.push_back({X, Y});
    }
};

// The label has no window of its own, so the right click goes to the form, which must find the
// label under the point and use the label's popup menu.
TEST(Menus, ContextMenuOfAWindowlessControlGoesThroughTheReplaceablePopup) {
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 100);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 80, 30);
    auto* pm = new TRecordingPopup(form);
    int popups = 0;
    pm->OnPopup = [&](TObject*) { ++popups; };
    label->SetPopupMenu(pm);
    form->Show();
    test::Pump();
    HWND h = form->Handle();
    // The messages carry client coordinates, and the popup is expected at the same point in screen
    // coordinates.
    SendMessageA(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    SendMessageA(h, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    test::Pump();
    ASSERT_EQ(pm->shown.size(), 1u);
    EXPECT_EQ(pm->shown[0], form->ClientToScreen({20, 20}));
    EXPECT_EQ(pm->PopupComponent(), label);
    EXPECT_EQ(popups, 1);
    // Outside the label the form has no popup menu: nothing shows.
    SendMessageA(h, WM_RBUTTONUP, 0, MAKELPARAM(150, 80));
    test::Pump();
    EXPECT_EQ(pm->shown.size(), 1u);
    // The popup forgets a freed popup component.
    delete label;
    EXPECT_EQ(pm->PopupComponent(), nullptr);
    TCustomForm::Free(form);
}

}  // namespace
}  // namespace bramble
