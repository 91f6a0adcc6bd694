// The popup window's picture (which rows a selection move paints again, a
// background picture under the rows, the title band's edge, the checker
// behind a checked glyph) and a platform menu handle shown as its entries.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <vector>

#include "kits/menu/menu_form.h"
#include "kits/menu/menustate.h"
#include "kits/menu/popupmenu.h"
#include "ui/forms.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

// Tests of a popup menu's painting and of a platform menu handle shown as its rows: keys are
// posted to the owner form and pixels are read either straight off the window or from a bitmap the
// window paints itself into. PopupLookFixture shows a form and builds a five-item menu with
// animation off; its helpers post a key and pump, pick a point in a row's arrow column, read one
// screen pixel, and capture the whole window. NativeFixture empties that menu, hands it a platform
// menu instead, and subclasses the form's window procedure so every WM_COMMAND is recorded. Each
// test closes the menus it opened before the next TrackPopup. kMark is a magenta pixel set
// directly on the window: a row painted again loses it.
constexpr COLORREF kMark = RGB(255, 0, 255);

struct PopupLookFixture : test::MenuFormTest {
    TPopupMenu2000* menu = nullptr;
    TMenuItem2000* items[5] = {};

    void SetUp() override {
        NewShownForm(400, 300);
        menu = new TPopupMenu2000(form);
        // With no animation the window has its full size as soon as TrackPopup returns, so
        // ItemRect and pixel reads see the finished layout.
        menu->Options().Animation = anNone;
        const char* captions[] = {"&Open", "&Save", "&Print", "&Close", "E&xit"};
        for (int i = 0; i < 5; ++i) {
            items[i] = new TMenuItem2000(form);
            items[i]->SetCaption(captions[i]);
            menu->Items()->Add(items[i]);
        }
        // Processes the messages queued while the form and items were built, so each test starts
        // from an empty queue.
        Pump();
    }
    TPopupMenu2000Form* Win() { return menu->Window(); }
    void Key(WPARAM Vk) {
        // The key goes to the owner form, not the popup window: the open menu takes keys from the
        // form's queue. An lParam of 1 is a repeat count of one.
        PostMessage(form->Handle(), WM_KEYDOWN, Vk, 1);
        // Pumping here means each Key call is fully handled before the test reads the selection.
        Pump();
    }
    // A point of row I in its arrow column, where nothing but the row's
    // background is drawn.
    POINT Spot(int I) {
        RECT r = Win()->ItemRect(I);
        // Three pixels in from the row's right edge, at its vertical middle; a row from y 20 to 38
        // gives y 29.
        return {r.right - 3, (r.top + r.bottom) / 2};
    }
    COLORREF OnScreen(POINT P) {
        // A window DC reads what is on screen now, including marks set with SetPixel that no paint
        // has covered yet; a bitmap from PaintTo would redraw them away.
        HDC dc = GetDC(Win()->Handle());
        COLORREF c = GetPixel(dc, P.x, P.y);
        ReleaseDC(Win()->Handle(), dc);
        return c;
    }
    void Picture(TBitmap& B) {
        RECT r;
        GetWindowRect(Win()->Handle(), &r);
        // Sized from the window rectangle, so the bitmap takes the window's coordinates and
        // ItemRect values index it directly.
        B.SetSize(r.right - r.left, r.bottom - r.top);
        Win()->PaintTo(B.Canvas().Handle());
    }
    static void Solid(TBitmap& B, int W, int H, COLORREF C) {
        B.SetSize(W, H);
        RECT all{0, 0, W, H};
        // The brush is deleted right after the fill; the bitmap keeps only the pixels.
        HBRUSH b = CreateSolidBrush(C);
        FillRect(B.Canvas().Handle(), &all, b);
        DeleteObject(b);
    }
};

TEST_F(PopupLookFixture, ASelectionMoveRepaintsOnlyTheTwoRowsItChanged) {
    // kInverted flips each channel of kPicture: 255-0 = 255, 255-128 = 127, 255-255 = 0.
    constexpr COLORREF kPicture = RGB(0, 128, 255), kInverted = RGB(255, 127, 0);
    for (bool picture : {false, true}) {
        // The picture is set only on the second pass and then stays set, so the first pass paints
        // over plain menu colour.
        if (picture) Solid(menu->Options().Background(), 8, 8, kPicture);
        menu->Options().BackgroundDisplay = bdTile;
        // TrackPopup returns with the menu still open and ready for keys; the tests here go on
        // only when it returns false.
        ASSERT_FALSE(menu->TrackPopup(150, 150));
        Key(VK_DOWN);
        // The first Down from no selection selects row 0.
        ASSERT_EQ(Win()->Selected(), 0);
        // Marks straight on the window: a row painted again loses its mark.
        HDC dc = GetDC(Win()->Handle());
        for (int i = 0; i < 5; ++i) SetPixel(dc, Spot(i).x, Spot(i).y, kMark);
        ReleaseDC(Win()->Handle(), dc);
        // This Down moves the selection from row 0 to row 1, so only those two rows should be
        // painted again.
        Key(VK_DOWN);
        // The mark must survive exactly on rows 2 to 4; rows 0 and 1 lose it.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(OnScreen(Spot(i)) == kMark, i > 1) << i;
        // Over a picture the selected row shows it inverted.
        EXPECT_EQ(OnScreen(Spot(0)), picture ? kPicture : ColorToRGB(clMenu));
        EXPECT_EQ(OnScreen(Spot(1)), picture ? kInverted : ColorToRGB(clHighlight));
        // A new layout paints everything again.
        Win()->Expand();
        Pump();
        // Row 3 kept its mark after the move; after a new layout it must have been painted over.
        EXPECT_NE(OnScreen(Spot(3)), kMark);
        // Closing ends this pass's window so the next pass's TrackPopup lays out the menu again
        // with the picture.
        CloseActiveMenus(true);
    }
}

// The 30 by 20 picture must sit centred in the rows' width, which a 40-wide title band narrows,
// and centred vertically inside the border and frame.
TEST_F(PopupLookFixture, ACentredPictureSitsInTheMiddleOfTheItemArea) {
    menu->Options().Title.Visible = true;
    menu->Options().Title.Width = 40;
    Solid(menu->Options().Background(), 30, 20, RGB(0, 200, 0));
    menu->Options().BackgroundDisplay = bdCenter;
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    Pump();
    TBitmap b;
    Picture(b);
    // The box starts inverted, with left and top at the far edge and right and bottom at -1, so
    // the first green pixel sets it; if no pixel matches it stays inverted and the checks fail.
    RECT box{b.Width(), b.Height(), -1, -1};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (test::PixelAt(b, x, y) == RGB(0, 200, 0)) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    RECT items = Win()->ItemRect(0);
    int edge = menu->Options().Margins.Border + 2;  // the border and the raised frame
    // Centred across the row width: a row from x 44 to 164 gives 44 + (120 - 30) / 2 = 89.
    EXPECT_EQ(box.left, items.left + (items.right - items.left - 30) / 2);
    // Centred in the height less the edge at top and bottom: with a Border of 3 the edge is 5, so
    // a 140-high window gives 5 + (140 - 10 - 20) / 2 = 60.
    EXPECT_EQ(box.top, edge + (b.Height() - 2 * edge - 20) / 2);
    EXPECT_EQ(box.right - box.left, 30);
    // Saved for viewing only; nothing is checked against the file.
    b.SaveToFile(test::ArtifactsDir() + "\\menu-centred-background.bmp");
}

TEST_F(PopupLookFixture, AHiddenFirstRowUnderATitleBandHasNoLineAbove) {
    // A red line colour makes the line drawn above a row easy to tell from everything else.
    menu->Options().Colors.Line = static_cast<TColor>(RGB(255, 0, 0));
    menu->Options().Title.Width = 24;
    items[0]->SetHidden(true);
    for (bool band : {false, true}) {
        menu->Options().Title.Visible = band;
        ASSERT_FALSE(menu->TrackPopup(150, 150));
        // Expanding shows the hidden first item, so row 0 is that hidden item in both passes.
        Win()->Expand();
        Pump();
        TBitmap b;
        Picture(b);
        RECT r = Win()->ItemRect(0);
        // Without the title band the red line lies on row 0's top edge; with the band it must be
        // absent.
        EXPECT_EQ(test::PixelAt(b, r.left + 5, r.top) == RGB(255, 0, 0), !band) << band;
        CloseActiveMenus(true);
        Pump();
    }
}

TEST_F(PopupLookFixture, ACheckedGlyphSitsOnACheckerUnlessSelected) {
    // A glyph with a little ink in the middle of its transparent colour.
    Solid(items[2]->Bitmap(), 16, 16, RGB(0, 128, 128));
    RECT dot{6, 6, 10, 10};
    FillRect(items[2]->Bitmap().Canvas().Handle(), &dot, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    items[2]->SetChecked(true);
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    Pump();
    for (bool selected : {false, true}) {
        // The second pass selects the checked item itself and paints the window again.
        if (selected) Win()->SelectItem(2);
        TBitmap b;
        Picture(b);
        if (!selected) b.SaveToFile(test::ArtifactsDir() + "\\menu-checked-glyph.bmp");
        // Inside the sunken frame, beside the glyph's ink.
        RECT r = Win()->ItemRect(2);
        // Three pixels in from the row's left edge, one pixel below the glyph's top; the glyph top
        // is centred with at least 1 pixel above it, so a 22-high row gives r.top + max(1, 3) + 1
        // = r.top + 4.
        int x = r.left + 3, y = r.top + std::max(1, (int(r.bottom - r.top) - 16) / 2) + 1;
        COLORREF a = test::PixelAt(b, x, y), c = test::PixelAt(b, x + 1, y);
        COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), face = GetSysColor(COLOR_BTNFACE);
        // Two neighbouring pixels of button highlight and button face in either order mark the
        // checker, since the pattern's phase depends on the coordinates; it must show only while
        // the item is not selected.
        EXPECT_EQ((a == hi && c == face) || (a == face && c == hi), !selected) << selected;
    }
}

// The window's own parts, each seen in its picture: the background picture
// by how it is shown, the space between rows, the frame's inner line.
TEST_F(PopupLookFixture, BackgroundSpacingAndFrame) {
    constexpr COLORREF kPicture = RGB(0, 200, 0), kShadow = RGB(200, 0, 200);
    const COLORREF menuColour = ColorToRGB(clMenu);
    // Set changes the fresh menu's options before it opens; Check reads the painted window
    // afterwards.
    struct Case {
        const char* Name;
        std::function<void(T_LFM_Options&)> Set;
        std::function<void(TBitmap&)> Check;
    } cases[] = {
        {"bdDefault: at the top-left corner, as big as it is",
         [](T_LFM_Options& o) {
             Solid(o.Background(), 400, 20, kPicture);
             o.BackgroundDisplay = bdDefault;
         },
         [&](TBitmap& b) {
             // A 400 by 20 picture is wider than the window, so at y 10 it covers row 0's arrow
             // column, while row 3, lower than 20 pixels, shows the menu colour.
             EXPECT_EQ(test::PixelAt(b, Spot(0).x, 10), kPicture);
             EXPECT_EQ(test::PixelAt(b, Spot(3).x, Spot(3).y), menuColour);
         }},
        {"bdStretch: over the whole window",
         [](T_LFM_Options& o) {
             // Stretched, even an 8 by 8 picture reaches the last row.
             Solid(o.Background(), 8, 8, kPicture);
             o.BackgroundDisplay = bdStretch;
         },
         [&](TBitmap& b) { EXPECT_EQ(test::PixelAt(b, Spot(4).x, Spot(4).y), kPicture); }},
        {"bdExpand: the window at least as big as the picture",
         [](T_LFM_Options& o) {
             // The picture is bigger than five rows need, so the window must grow to hold it;
             // pixel (250, 210) lies near the picture's far corner.
             Solid(o.Background(), 260, 220, kPicture);
             o.BackgroundDisplay = bdExpand;
         },
         [&](TBitmap& b) {
             EXPECT_GE(b.Width(), 260);
             EXPECT_GE(b.Height(), 220);
             EXPECT_EQ(test::PixelAt(b, 250, 210), kPicture);
         }},
        {"Margins.Space: menu colour between the rows",
         [](T_LFM_Options& o) { o.Margins.Space = 4; },
         [&](TBitmap& b) {
             // A Space of 4 leaves exactly 4 pixels between row 0's bottom and row 1's top; the
             // pixel one below row 0 lies in that gap.
             EXPECT_EQ(Win()->ItemRect(1).top - Win()->ItemRect(0).bottom, 4);
             EXPECT_EQ(test::PixelAt(b, Spot(0).x, Win()->ItemRect(0).bottom + 1), menuColour);
         }},
        {"BorderShadow: an inner frame line", [](T_LFM_Options& o) { o.Colors.BorderShadow = static_cast<TColor>(kShadow); },
         [&](TBitmap& b) {
             // The shadow line runs one pixel in from the left edge and one pixel up from the
             // bottom edge.
             EXPECT_EQ(test::PixelAt(b, 1, b.Height() / 2), kShadow);
             EXPECT_EQ(test::PixelAt(b, b.Width() / 2, b.Height() - 2), kShadow);
         }},
        {"BorderShadow clMenu: none", [](T_LFM_Options&) {},
         [&](TBitmap& b) { EXPECT_NE(test::PixelAt(b, 1, b.Height() / 2), kShadow); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A menu of its own each: the options start from their defaults.
        menu = new TPopupMenu2000(form);
        for (const char* caption : {"&Open", "&Save", "&Print", "&Close", "E&xit"}) {
            auto* i = new TMenuItem2000(form);
            i->SetCaption(caption);
            menu->Items()->Add(i);
        }
        menu->Ctl3D = false;  // the raised edge would cover the frame's lines
        menu->Options().Animation = anNone;
        // The options are set before TrackPopup, so the first layout already uses them, as
        // bdExpand and Space need.
        c.Set(menu->Options());
        ASSERT_FALSE(menu->TrackPopup(150, 150));
        Pump();
        TBitmap b;
        Picture(b);
        c.Check(b);
        CloseActiveMenus(true);
        Pump();
    }
}

// ---- a platform menu handle --------------------------------------------------------------

std::vector<WPARAM> g_commands;
// The form's own window procedure, saved when SetUp subclasses the form and put back in TearDown.
WNDPROC g_form_proc = nullptr;

// A free window procedure with a global log: it records the wParam of every WM_COMMAND, whose low
// word is the entry's id, then hands every message on to the form's procedure so the form behaves
// as before.
LRESULT CALLBACK RecordCommands(HWND W, UINT Msg, WPARAM WP, LPARAM LP) {
    if (Msg == WM_COMMAND) g_commands.push_back(WP);
    return CallWindowProcA(g_form_proc, W, Msg, WP, LP);
}

struct NativeFixture : PopupLookFixture {
    // Two platform menus built when the fixture is constructed; SetUp makes sub the popup of
    // handle's fourth entry.
    HMENU handle = CreatePopupMenu(), sub = CreatePopupMenu();
    std::vector<TObject*> commands;

    void SetUp() override {
        PopupLookFixture::SetUp();
        // The five items from the base fixture are removed, so every row comes from the platform
        // menu.
        menu->Items()->Clear();
        g_commands.clear();
        // SetWindowLongPtrA returns the procedure it replaced; it is stored in g_form_proc, which
        // RecordCommands calls for every message.
        g_form_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordCommands)));
        // Each command the menu runs is recorded with its sender, so tests can match it against
        // the posted WM_COMMANDs.
        menu->OnMenuCommand = [this](TObject* Sender) { commands.push_back(Sender); };
        // Positions 0 to 3 are Normal with id 101 and Ctrl+N after a tab, Grayed with id 102, a
        // separator, and Sub, whose menu holds the checked Inner with id 201.
        AppendMenuA(handle, MF_STRING, 101, "&Normal\tCtrl+N");
        AppendMenuA(handle, MF_STRING | MF_GRAYED, 102, "&Grayed");
        AppendMenuA(handle, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(handle, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&Sub");
        AppendMenuA(sub, MF_STRING | MF_CHECKED, 201, "&Inner");
        menu->SetNativeMenu(handle);
    }
    void TearDown() override {
        // The form gets its own procedure back before the base TearDown.
        SetWindowLongPtrA(form->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_form_proc));
        PopupLookFixture::TearDown();
        DestroyMenu(handle);  // and its submenu
    }
};

TEST_F(NativeFixture, EveryEntryGetsARowAndSelectionSkipsTheSeparatorAndTheGrayedEntry) {
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    Pump();
    // Four entries give four rows.
    ASSERT_EQ(Win()->ShownCount(), 4);  // and no "(Empty)"
    // A row made from a platform entry has no TMenuItem, and such a row must report its platform
    // position, which here equals its row index.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Win()->ShownNativePos(i), Win()->ShownItem(i) ? -1 : i);
    RECT sep = Win()->ItemRect(2);
    EXPECT_EQ(sep.bottom - sep.top, menu->Options().SeparatorHeight);
    TBitmap b;
    Picture(b);
    b.SaveToFile(test::ArtifactsDir() + "\\menu-native.bmp");
    std::vector<int> seen;
    // Down from nothing gives 0; Down skips Grayed and the separator to 3; Down past the end gives
    // nothing; Up goes back to 3; Up skips 2 and 1 to reach 0.
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_UP}) {
        Key(key);
        seen.push_back(Win()->Selected());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 3, -1, 3, 0}));
}

TEST_F(NativeFixture, ChoosingPostsTheEntrysCommandToTheOwnerForm) {
    struct Case {
        std::vector<WPARAM> keys;
        std::vector<WPARAM> posted;
    } cases[] = {
        {{VK_DOWN, VK_RETURN}, {101}},
        {{'N'}, {101}},
        {{'G'}, {}},  // a grayed entry's accelerator only beeps
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, {201}},  // from the submenu opened by its handle
    };
    for (const Case& k : cases) {
        g_commands.clear();
        commands.clear();
        ASSERT_FALSE(menu->TrackPopup(150, 150));
        for (WPARAM key : k.keys) Key(key);
        // The recorded wParam equals the entry's id, so the command arrives as a menu WM_COMMAND.
        EXPECT_EQ(g_commands, k.posted) << k.keys.back();
        // The menu stays open exactly when no command was posted.
        EXPECT_EQ(menu->IsFormOpen(), k.posted.empty()) << k.keys.back();
        // One OnMenuCommand call for each posted command.
        EXPECT_EQ(commands.size(), k.posted.size());
        CloseActiveMenus(true);
        Pump();
    }
}

TEST_F(NativeFixture, TheSubmenuOpensFromTheEntrysHandleUnlessDisabled) {
    for (bool disabled : {false, true}) {
        // Sub is switched on or off by its position, 3, in the platform menu.
        EnableMenuItem(handle, 3, MF_BYPOSITION | (disabled ? MF_DISABLED : MF_ENABLED));
        ASSERT_FALSE(menu->TrackPopup(150, 150));
        Win()->SelectItem(3);  // a disabled entry can still be selected
        ASSERT_EQ(Win()->Selected(), 3);
        Key(VK_RIGHT);
        TPopupMenu2000Form* child = Win()->ChildForm();
        // Right on Sub opens a child showing sub's own handle only while the entry is enabled.
        EXPECT_EQ(child && child->IsOpen() && child->NativeMenu() == sub, !disabled) << disabled;
        CloseActiveMenus(true);
        Pump();
    }
}

}  // namespace
}  // namespace bramble
