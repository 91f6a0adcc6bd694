// The popup menu's font and hint switches: their rules, and the font its
// window measures and paints with.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "kits/menu/menustate.h"
#include "kits/menu/popupmenu.h"
#include "ui/forms.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using P = TCustomPopupMenu2000;

// Each case builds a fresh popup, applies one change and compares all five switches at once; the
// trace names the failing case.
TEST(PopupFont, SwitchRules) {
    auto* form = new TForm(nullptr);
    form->AfterConstruction();
    struct Case {
        const char* Name;
        // False gives the popup no owner: the last case then ends with ParentShowHint true yet
        // ShowHint false.
        bool Owned;  // by the form, which shows hints
        std::function<void(P&)> Change;
        bool ParentFont, SystemFont, FontStored, ShowHint, ParentShowHint;
    } cases[] = {
        {"as constructed", true, [](P&) {}, false, true, false, false, false},
        {"ParentFont clears SystemFont", true, [](P& p) { p.SetParentFont(true); }, true, false, false, false, false},
        {"SystemFont clears ParentFont", true, [](P& p) { p.SetParentFont(true), p.SetSystemFont(true); }, false, true,
         false, false, false},
        {"neither: the Font is kept", true, [](P& p) { p.SetSystemFont(false); }, false, false, true, false, false},
        {"ParentShowHint takes the form's", true, [](P& p) { p.SetParentShowHint(true); }, false, true, false, true,
         true},
        {"a ShowHint of its own clears it", true, [](P& p) { p.SetParentShowHint(true), p.SetShowHint(false); }, false,
         true, false, false, false},
        {"no owner control: no hints", false, [](P& p) { p.SetShowHint(true), p.SetParentShowHint(true); }, false, true,
         false, false, true},
    };
    // Turned on before the loop so that the case taking ParentShowHint from the form reads true
    // from it.
    form->SetShowHint(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPopupMenu2000 p(c.Owned ? form : nullptr);
        c.Change(p);
        // Packing the switches into vectors makes a mismatch print the whole row rather than stop
        // at the first differing switch.
        EXPECT_EQ((std::vector<bool>{p.ParentFont(), p.SystemFont(), p.FontStored(), p.ShowHint(), p.ParentShowHint()}),
                  (std::vector<bool>{c.ParentFont, c.SystemFont, c.FontStored, c.ShowHint, c.ParentShowHint}));
        EXPECT_TRUE(p.Ctl3D);
    }
    TCustomForm::Free(form);
}

// The owner form's font, the platform's menu font or the popup's own Font;
// only the platform's font sets the item height.
TEST(PopupFont, TheWindowsFontInEachCase) {
    auto* form = new TForm(nullptr);
    form->AfterConstruction();
    auto* menu = new TPopupMenu2000(form);
    menu->Options().Animation = anNone;
    auto* item = new TMenuItem2000(form);
    item->SetCaption("&Properties of the archive");
    menu->Items()->Add(item);
    // Opens the popup at (150,150), reads item 0's rectangle from its window, then closes every
    // open menu so the next measurement starts with none shown.
    auto measure = [&] {
        EXPECT_FALSE(menu->TrackPopup(150, 150));
        RECT r = menu->Window()->ItemRect(0);
        CloseActiveMenus(true);
        return r;
    };
    // Taken with the switches as constructed (SystemFont on, per the first test), so this is the
    // platform font's width and height used as the baseline.
    const RECT system = measure();
    struct Case {
        const char* Name;
        bool ParentFont, SystemFont;
        // Negative heights: -40 gives much larger text than -11, so the long caption widens
        // visibly only when a -40 font is the one used.
        int FormFont, PopupFont;  // heights
        bool Bigger;
    } cases[] = {
        {"the platform's, whatever the Font", false, true, -40, -40, false},
        {"the popup's Font", false, false, -11, -40, true},
        {"the form's", true, false, -40, -11, true},
        {"the form's, not the Font", true, false, -11, -40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        form->Font().SetHeight(c.FormFont);
        menu->Font().SetHeight(c.PopupFont);
        // SystemFont is set before ParentFont because turning ParentFont on clears SystemFont; the
        // form's-font cases rely on that last word.
        menu->SetSystemFont(c.SystemFont);
        menu->SetParentFont(c.ParentFont);
        RECT r = measure();
        // E.g. the last case: the popup's Font is -40 but the form's -11 font is used, so the
        // width stays within 40 pixels of the baseline.
        if (c.Bigger) EXPECT_GT(r.right, system.right + 100);
        else EXPECT_LT(r.right, system.right + 40);
        // Only the platform font sets the row height; every other font leaves the fixed
        // Options().ItemHeight.
        EXPECT_EQ(r.bottom - r.top, c.SystemFont ? system.bottom - system.top : menu->Options().ItemHeight);
    }
    TCustomForm::Free(form);
    // Lets messages left by the freed form and menus be dispatched before the next test runs.
    test::Pump();
}

// A default item is drawn bold, its shortcut too: both are measured bold,
// so the shortcut keeps its distance from the caption, for a kit item and
// for a platform entry marked default alike.
TEST(PopupFont, ADefaultItemsShortCutIsMeasuredBold) {
    auto* form = new TForm(nullptr);
    form->AfterConstruction();
    auto* kit = new TPopupMenu2000(form);
    auto* item = new TMenuItem2000(form);
    item->SetCaption("Close");
    item->SetShortCutList("Ctrl+F4");
    kit->Items()->Add(item);
    auto* platform = new TPopupMenu2000(form);
    HMENU native = CreatePopupMenu();
    AppendMenuA(native, MF_STRING, 100, "Close\tCtrl+F4");
    platform->SetNativeMenu(native);
    for (TPopupMenu2000* m : {kit, platform}) {
        m->Options().Animation = anNone;
        m->SetSystemFont(false);
        m->Font().SetHeight(-24);
    }
    // Copies the kit Font's description, makes it bold on request, and measures the text on the
    // screen's device context, restoring its old font before deleting the new one.
    auto extent = [&](const char* Text, bool Bold) {
        LOGFONTA lf{};
        GetObjectA(kit->Font().Handle(), sizeof(lf), &lf);
        if (Bold) lf.lfWeight = FW_BOLD;
        HFONT f = CreateFontIndirectA(&lf);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, f);
        SIZE s{};
        GetTextExtentPoint32A(dc, Text, static_cast<int>(lstrlenA(Text)), &s);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(f);
        return static_cast<int>(s.cx);
    };
    // Bold drawing of both caption and shortcut should widen the item by the sum of these two
    // growths.
    const int captionGrows = extent("Close", true) - extent("Close", false);
    const int shortCutGrows = extent("Ctrl+F4", true) - extent("Ctrl+F4", false);
    // With no growth the check below could not tell a bold shortcut from a plain one.
    ASSERT_GT(shortCutGrows, 0);
    struct Case {
        const char* Name;
        TPopupMenu2000* Menu;
        std::function<void(bool)> SetDefault;
    } cases[] = {
        {"kit item", kit, [&](bool d) { item->SetDefault(d); }},
        {"platform entry", platform, [&](bool d) { SetMenuDefaultItem(native, d ? 0 : static_cast<UINT>(-1), TRUE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto width = [&](bool Default) {
            c.SetDefault(Default);
            EXPECT_FALSE(c.Menu->TrackPopup(150, 150));
            RECT r = c.Menu->Window()->ItemRect(0);
            CloseActiveMenus(true);
            return static_cast<int>(r.right - r.left);
        };
        const int plain = width(false);
        EXPECT_EQ(width(true) - plain, captionGrows + shortCutGrows);
    }
    // Detached first so the popup holds no handle to the menu destroyed next.
    platform->SetNativeMenu(nullptr);
    DestroyMenu(native);
    TCustomForm::Free(form);
    test::Pump();
}

}  // namespace
}  // namespace bramble
