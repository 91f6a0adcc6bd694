// Rules of the kit's items and options that need a device to check: the
// typed accesses that refuse, kit root items, stored shortcut texts, the
// title band's gradient and the Down button's look.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "kits/menu/itemcontrols.h"
#include "kits/menu/itemdraw.h"
#include "kits/menu/menubar.h"
#include "kits/menu/popupmenu.h"
#include "ui/actions.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

TEST(ItemRules, TypedAccessRefusesWhatIsNotThere) {
    TMenuItem2000 root(nullptr);
    root.SetName("Root");
    auto* kit = new TMenuItem2000(nullptr);
    kit->SetName("Kit");
    root.Add(kit);
    root.Add(new TMenuItem(nullptr));  // not a kit item
    struct Case {
        const char* Name;
        std::function<void()> Access;
        const char* Message;  // null: no error
    } cases[] = {
        {"subitem 0", [&] { root.SubItem(0); }, nullptr},
        {"past the end", [&] { root.SubItem(2); }, "Menu not found"},
        {"negative", [&] { root.SubItem(-1); }, "Menu not found"},
        {"a class-library subitem", [&] { root.SubItem(1); }, "Menu not found"},
        {"button of a plain item", [&] { kit->Button(); }, "Kit: This is not a Button"},
        {"editbox of a plain item", [&] { kit->Editbox(); }, "Kit: This is not an Editbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Message) {
            EXPECT_NO_THROW(c.Access());
            continue;
        }
        try {
            c.Access();
            ADD_FAILURE() << "no error";
        } catch (const EMenuError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    EXPECT_EQ(&root.SubItem(0), kit);
}

TEST(ItemRules, KitMenusHaveKitRootItems) {
    TMainMenu2000 main(nullptr);
    TPopupMenu2000 popup(nullptr);
    for (TMenu* m : {static_cast<TMenu*>(&main), static_cast<TMenu*>(&popup)}) {
        auto* root = dynamic_cast<TMenuItem2000*>(m->Items());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetParentMenu(), m);
        // The root's own options reach its subitems' window.
        root->Options().Margins.Left = 30;
        EXPECT_TRUE(root->HasOwnOptions());
    }
}

// Loaded texts are not normalised, an empty one neither; set later, an
// empty one is none on purpose.
TEST(ItemRules, ShortCutTextsKeptAsLoaded) {
    struct Case {
        const char* Text;
        bool Loading;
        const char* Stored;
    } cases[] = {
        {"", true, ""},
        {"\x01", true, "\x01"},
        {"ctrl+o", true, "ctrl+o"},
        {"", false, "\x01"},
        {"ctrl+o", false, "Ctrl+O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TMenuItem2000 item(nullptr);
        if (c.Loading) item.BeginLoading();
        item.SetShortCutList(c.Text);
        EXPECT_EQ(item.StoredShortCutList(), c.Stored);
    }
}

COLORREF At(TBitmap& B, int X, int Y) { return GetPixel(B.Canvas().Handle(), X, Y); }

// A band 2 pixels in from the picture's edges; at least 256 pixels along
// its gradient so that the first stripe is not drawn over by the next.
TEST(ItemRules, TitleGradientEnds) {
    constexpr COLORREF kBlack = RGB(0, 0, 0);
    struct Case {
        const char* Name;
        T_LFM_Gradient Gradient;
        TColor Begin, End;
        bool Flat;
        COLORREF Top;        // the first stripe (or left)
        bool FarIsBegin;     // the last stripe near the begin colour
    } cases[] = {
        {"equal colours: one flat fill", grTopToBottom, clRed, clRed, true, RGB(255, 0, 0), false},
        {"defaults top to bottom", grTopToBottom, 0xFF0000, 0, false, kBlack, true},
        {"left to right", grLeftToRight, 0xFF0000, 0, false, kBlack, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool across = c.Gradient == grLeftToRight;
        int w = across ? 300 : 20;
        TBitmap b(w + 40, 300);
        T_LFM_Title t;
        t.Visible = true;
        t.Width = w;
        t.Gradient = c.Gradient;
        t.ColorBegin = c.Begin;
        t.ColorEnd = c.End;
        t.PaintTitle(b.Canvas());
        COLORREF first = At(b, 2, 2);
        COLORREF last = across ? At(b, w + 1, 2) : At(b, 2, 297);
        EXPECT_EQ(first, c.Top);
        if (c.Flat) {
            for (int y = 2; y < 298; y += 7)
                for (int x = 2; x < w + 2; x += 3) EXPECT_EQ(At(b, x, y), c.Top) << x << "," << y;
        }
        if (c.FarIsBegin) {
            EXPECT_GE(GetBValue(last), 240);
            EXPECT_LE(GetRValue(last), 1);  // each step adds (0 - 0 + 1) / 256
        }
        EXPECT_NE(At(b, w + 20, 50), first);  // outside the band
    }
}

// The other gradients, from black (the end colour) to blue (the begin):
// which way each runs, seen at its ends and its middle.
TEST(ItemRules, TitleGradientsOfEachKind) {
    enum Blue { kNone, kHalf, kFull };  // blue channel about 0, 128, 255
    struct Case {
        const char* Name;
        T_LFM_Gradient Gradient;
        Blue First, Middle, Last;  // along the gradient's way
    } cases[] = {
        {"bottom to top", grBottomToTop, kFull, kHalf, kNone},
        {"right to left", grRightToLeft, kFull, kHalf, kNone},
        {"dual horizontal: out and back", grDualHorizontal, kNone, kFull, kNone},
        {"dual vertical: out and back", grDualVertical, kNone, kFull, kNone},
        {"inside out", grInsideOut, kNone, kFull, kNone},
        {"outside in", grOutsideIn, kFull, kNone, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        constexpr int w = 256, h = 296;
        TBitmap b(w + 40, h + 4);
        T_LFM_Title t;
        t.Visible = true;
        t.Width = w;
        t.Gradient = c.Gradient;
        t.PaintTitle(b.Canvas());
        bool across = c.Gradient == grRightToLeft || c.Gradient == grDualVertical;
        bool nested = c.Gradient == grInsideOut || c.Gradient == grOutsideIn;
        POINT first = across ? POINT{2, h / 2} : POINT{2 + w / 2, 2};
        POINT middle = across ? POINT{2 + w / 2 - 1, h / 2} : POINT{2 + w / 2, 2 + h / 2 - 1};
        POINT last = across ? POINT{w + 1, h / 2} : POINT{2 + w / 2, h + 1};
        if (nested) {
            first = {2, 2};
            middle = {2 + w / 2, 2 + h / 2};
            last = {w - 2, h - 2};  // the outer ring again
        }
        auto blue = [&](POINT p) { return GetBValue(At(b, p.x, p.y)); };
        auto expect = [&](POINT p, Blue v, const char* where) {
            if (v == kFull) EXPECT_GE(blue(p), 240) << where;
            else if (v == kHalf) EXPECT_NEAR(blue(p), 128, 8) << where;
            else EXPECT_LE(blue(p), 8) << where;
        };
        expect(first, c.First, "first");
        expect(middle, c.Middle, "middle");
        expect(last, nested ? c.First : c.Last, "last");
    }
}

// Title and options rules that need a picture: an invisible band paints
// nothing; the band's font is not part of being default; options whose
// picture is empty leave the target's picture when assigned.
TEST(ItemRules, TitleAndOptionsKeepWhatTheyShould) {
    constexpr COLORREF kMark = RGB(1, 2, 3);
    TBitmap b(100, 100);
    RECT all{0, 0, 100, 100};
    HBRUSH mark = CreateSolidBrush(kMark);
    FillRect(b.Canvas().Handle(), &all, mark);
    DeleteObject(mark);
    T_LFM_Title t;
    t.Visible = false;
    t.Width = 60;
    t.Gradient = grInsideOut;
    t.Text = "Title";
    t.PaintTitle(b.Canvas());
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; x += 3) ASSERT_EQ(At(b, x, y), kMark) << x << "," << y;

    T_LFM_Options o;
    o.Title.Font.SetName("Courier New");
    o.Title.Font.SetSize(30);
    EXPECT_TRUE(o.Title.IsDefault());
    EXPECT_TRUE(o.IsDefault());

    T_LFM_Options pictured, plain;
    pictured.Background().SetSize(8, 8);
    FillRect(pictured.Background().Canvas().Handle(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    plain.ItemHeight = 25;
    pictured.Assign(plain);
    EXPECT_EQ(pictured.ItemHeight, 25);
    ASSERT_TRUE(pictured.HasBackground());
    EXPECT_EQ(pictured.Background().Width(), 8);
    EXPECT_EQ(At(pictured.Background(), 4, 4), RGB(0, 0, 0));
}

// The caller saw the item enabled; its action, asked at drawing, says not.
TEST(ItemRules, AnItemIsDrawnAsItsActionStandsWhenDrawn) {
    TAction action(nullptr);
    action.SetCaption("Run");
    bool enabled = true;
    action.OnUpdate = [&](TObject*) { action.SetEnabled(enabled); };
    TMenuItem2000 item(nullptr);
    item.SetAction(&action);
    T_LFM_Options o;
    o.Colors.DisabledText = clRed;
    for (bool now : {true, false}) {
        SCOPED_TRACE(now);
        enabled = now;
        TBitmap b(120, 20);
        ItemDrawContext c;
        c.DC = b.Canvas().Handle();
        c.Options = &o;
        c.Cols = {0, 120, 24, 90, 114, 0, 0, 0, 114, 6};
        c.Height = 20;
        ItemDrawState s;  // enabled when looked at
        DrawMenuItem(c, &item, s);
        int red = 0;  // the disabled text's colour
        for (int y = 0; y < 20; ++y)
            for (int x = 24; x < 114; ++x) red += At(b, x, y) == RGB(255, 0, 0);
        EXPECT_EQ(red > 0, !now);
    }
}

// A Down button is lit and sunken like a selected one unless the mouse
// holds it; its caption keeps the menu's text colour.
TEST(ItemRules, DownButtonLook) {
    TMenuItem2000 item(nullptr);
    item.SetCaption("Go");
    item.SetControl(ctlButton);
    T_LFM_Options o;
    COLORREF hl = ColorToRGB(o.Colors.Highlight);
    struct Case {
        const char* Name;
        bool Down, Selected, Held;
        bool Lit;
    } cases[] = {
        {"down", true, false, false, true},
        {"up", false, false, false, false},
        {"selected", false, true, false, true},
        {"down, held by the mouse", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        item.Button().AllowAllUp = true;
        item.Button().SetDown(c.Down);
        TBitmap b(120, 30);
        ControlDrawInfo info;
        info.Context.DC = b.Canvas().Handle();
        info.Context.Options = &o;
        info.Context.Cols.ItemLeft = 0;
        info.Context.Cols.ItemRight = 120;
        info.Context.Height = 30;
        info.State.Selected = c.Selected;
        info.LeftDown = c.Held;
        info.ItemRect = RECT{0, 0, 120, 30};
        item.ControlOptions().Paint(info);
        EXPECT_EQ(At(b, 10, 14) == hl, c.Lit);
        if (c.Lit && !c.Selected) {
            // Sunken: the shadow along the top edge.
            EXPECT_EQ(At(b, 10, 1), GetSysColor(COLOR_BTNSHADOW));
        }
    }
}

// The emboss of a disabled glyph: each dark pixel (darker than 133 red,
// 129 green, 133 blue), not of the transparent bottom-left colour, goes in
// the highlight one pixel right and down, then in the shadow in place.
TEST(ItemRules, DisabledGlyphEmboss) {
    constexpr COLORREF kClear = RGB(255, 255, 255), kMark = RGB(1, 2, 3), kHigh = RGB(255, 0, 0),
                       kShade = RGB(0, 0, 255);
    TBitmap glyph(6, 6);
    RECT all{0, 0, 6, 6};
    HBRUSH clear = CreateSolidBrush(kClear);
    FillRect(glyph.Canvas().Handle(), &all, clear);
    DeleteObject(clear);
    HDC g = glyph.Canvas().Handle();
    SetPixel(g, 1, 1, RGB(100, 100, 100));  // dark
    SetPixel(g, 3, 1, RGB(132, 128, 132));  // just dark enough
    SetPixel(g, 1, 3, RGB(133, 0, 0));      // red too light
    SetPixel(g, 3, 3, RGB(0, 129, 0));      // green too light
    TBitmap into(10, 10);
    RECT big{0, 0, 10, 10};
    HBRUSH mark = CreateSolidBrush(kMark);
    FillRect(into.Canvas().Handle(), &big, mark);
    DeleteObject(mark);
    DrawDisabledGlyph(into.Canvas().Handle(), 2, 2, g, 6, 6, kClear, static_cast<TColor>(kHigh),
                      static_cast<TColor>(kShade));
    struct Case {
        int X, Y;
        COLORREF Colour;
    } cases[] = {
        {3, 3, kShade}, {4, 4, kHigh}, {5, 3, kShade}, {6, 4, kHigh},  // the two dark ones
        {3, 5, kMark},  {4, 6, kMark}, {5, 5, kMark},  {6, 6, kMark},  // the light ones: nothing
        {2, 2, kMark},                                                 // transparent: nothing
    };
    for (const Case& c : cases) EXPECT_EQ(At(into, c.X, c.Y), c.Colour) << c.X << "," << c.Y;
}

// A kit menu's Items object adds, counts, reads and deletes its top items
// through the root item; the menu owns it.
TEST(ItemRules, EditableItemsForwardToTheRootItem) {
    TMainMenu2000 main(nullptr);
    TPopupMenu2000 popup(nullptr);
    struct Case {
        const char* Name;
        TMenu* Menu;
        TEditableMenuItem2000* Items;
    } cases[] = {{"main menu", &main, main.EditableItems()}, {"popup menu", &popup, popup.EditableItems()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NE(c.Items, nullptr);
        EXPECT_EQ(c.Items->Owner(), c.Menu);
        auto* a = new TMenuItem2000(c.Menu);
        auto* b = new TMenuItem2000(c.Menu);
        c.Items->Add(a);
        c.Items->Add(b);
        EXPECT_EQ(c.Items->Count(), 2);
        EXPECT_EQ(c.Menu->Items()->Count(), 2);
        EXPECT_EQ(c.Items->Items(1), b);
        c.Items->Delete(0);
        EXPECT_EQ(c.Items->Count(), 1);
        EXPECT_EQ(c.Items->Items(0), b);
        EXPECT_EQ(a->Parent(), nullptr);
    }
}

// The item's control size is what its options measure.
TEST(ItemRules, ControlWidthAndHeightAskTheControlsOptions) {
    TBitmap cells(40, 20);
    struct Case {
        const char* Name;
        T_LFM_ControlType Kind;
        int Width, Height;  // for an item height of 19
    } cases[] = {
        {"none", ctlNone, 0, 0},
        {"button", ctlButton, 0, 25},
        {"button array of a 40 x 20 picture", ctlButtonArray, 44, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMenuItem2000 item(nullptr);
        item.SetControl(c.Kind);
        if (c.Kind == ctlButtonArray) item.ButtonArray().SetBitmap(cells);
        EXPECT_EQ(item.ControlWidth(cells.Canvas().Handle()), c.Width);
        EXPECT_EQ(item.ControlHeight(19), c.Height);
        // The kind it already has keeps the options and what they hold.
        T_LFM_ControlOptions* before = &item.ControlOptions();
        item.SetControl(c.Kind);
        EXPECT_EQ(&item.ControlOptions(), before);
        if (c.Kind == ctlButtonArray) {
            EXPECT_EQ(item.ButtonArray().Bitmap().Width(), 40);
        }
    }
}

// One row drawn as the popup windows draw theirs: 120 x 20, the caption
// column from 24 to 90.
struct DrawnRow {
    TBitmap Picture{120, 20};
    void Draw(TMenuItem* Item, const T_LFM_Options& O, const ItemDrawState& S, T_LFM_Flags Flags = {}) {
        ItemDrawContext c;
        c.DC = Picture.Canvas().Handle();
        c.Options = &O;
        c.Flags = Flags;
        c.Cols = {0, 120, 24, 66, 90, 24, 0, 20, 114, 6};
        c.Height = 20;
        DrawMenuItem(c, Item, S);
    }
    int Count(COLORREF Colour, int Left = 24, int Right = 90) {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = Left; x < Right; ++x) n += At(Picture, x, y) == Colour;
        return n;
    }
};

// A disabled item is embossed (shadow one pixel off, then the disabled
// colour), on the highlight as well; a selected one under mfNoHighDisabled
// has no highlight and is drawn once, flat.
TEST(ItemRules, DisabledTextIsEmbossedUnlessSelectedUnderNoHighDisabled) {
    TMenuItem2000 item(nullptr);
    item.SetCaption("Disabled");
    T_LFM_Options o;
    o.Colors.DisabledShadow = clRed;
    o.Colors.DisabledText = clLime;
    o.Colors.HighlightText = clBlue;
    o.Colors.Highlight = clYellow;
    struct Case {
        const char* Name;
        bool Selected, NoHighDisabled;
        bool Shadow;
    } cases[] = {
        {"not selected", false, false, true},
        {"selected", true, false, true},
        {"not selected, mfNoHighDisabled", false, true, true},
        {"selected, mfNoHighDisabled", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        DrawnRow row;
        ItemDrawState s;
        s.Disabled = true;
        s.Selected = c.Selected;
        T_LFM_Flags flags;
        if (c.NoHighDisabled) flags.insert(mfNoHighDisabled);
        row.Draw(&item, o, s, flags);
        EXPECT_EQ(row.Count(RGB(255, 0, 0)) > 0, c.Shadow);
        EXPECT_GT(row.Count(RGB(0, 255, 0)), 0);
        EXPECT_EQ(row.Count(RGB(0, 0, 255)), 0);  // never in the highlight's text colour
    }
}

// The row an item being moved would land on: two pixels of black round it,
// whatever its background.
TEST(ItemRules, ADropTargetIsFramedTwoPixelsBlack) {
    TMenuItem2000 item(nullptr);
    item.SetCaption("Target");
    T_LFM_Options o;
    for (bool selected : {false, true})
        for (bool target : {false, true}) {
            SCOPED_TRACE(std::string(selected ? "selected" : "plain") + (target ? ", target" : ""));
            DrawnRow row;
            ItemDrawState s;
            s.Selected = selected;
            s.DropTarget = target;
            row.Draw(&item, o, s);
            for (POINT p : {POINT{0, 10}, POINT{1, 10}, POINT{119, 10}, POINT{118, 10}, POINT{60, 0}, POINT{60, 1},
                            POINT{60, 19}, POINT{60, 18}})
                EXPECT_EQ(At(row.Picture, p.x, p.y) == RGB(0, 0, 0), target) << p.x << "," << p.y;
            EXPECT_NE(At(row.Picture, 2, 10), RGB(0, 0, 0));  // inside the frame: the row's own fill
        }
}

// What the painter's flags and the edges of its columns change, each seen
// in the row's pixels. Colours no artwork uses, so that a pixel of one of
// them is the mark, line or text in question.
TEST(ItemRules, ThePaintersFlagsAndEdges) {
    constexpr TColor kText = 0x030201, kHigh = 0x0A0B0C, kLine = 0x141516;
    const COLORREF text = RGB(1, 2, 3), high = RGB(12, 11, 10), line = RGB(22, 21, 20);
    struct Row {
        TMenuItem2000 Item{nullptr};
        T_LFM_Options O;
        ItemDrawState S;
        T_LFM_Flags Flags;
        DrawnRow Drawn;
        int Column(int X, COLORREF C) {
            int n = 0;
            for (int y = 0; y < 20; ++y) n += At(Drawn.Picture, X, y) == C;
            return n;
        }
        int FirstX(COLORREF C, int From, int To) {
            for (int x = From; x < To; ++x)
                if (Column(x, C) > 0) return x;
            return -1;
        }
    };
    struct Case {
        const char* Name;
        std::function<void(Row&)> Set;
        std::function<void(Row&)> Check;
    } cases[] = {
        {"a selected disabled row is lit", [](Row& r) { r.S.Disabled = r.S.Selected = true; },
         [&](Row& r) { EXPECT_EQ(At(r.Drawn.Picture, 4, 10), high); }},
        {"mfNoHighDisabled: not lit",
         [](Row& r) { r.S.Disabled = r.S.Selected = true; r.Flags.insert(mfNoHighDisabled); },
         [&](Row& r) { EXPECT_NE(At(r.Drawn.Picture, 4, 10), high); }},
        {"a checked glyph is framed sunken", [](Row& r) { r.Item.SetDefaultIndex(0); r.S.Checked = true; },
         [](Row& r) { EXPECT_EQ(At(r.Drawn.Picture, 1, 10), GetSysColor(COLOR_BTNSHADOW)); }},
        {"mfNoBitmapRect: no frame",
         [](Row& r) { r.Item.SetDefaultIndex(0); r.S.Checked = true; r.Flags.insert(mfNoBitmapRect); },
         [](Row& r) { EXPECT_NE(At(r.Drawn.Picture, 1, 10), GetSysColor(COLOR_BTNSHADOW)); }},
        {"a checked glyph has no check mark beside it", [](Row& r) { r.Item.SetDefaultIndex(0); r.S.Checked = true; },
         [&](Row& r) { EXPECT_EQ(r.FirstX(text, 0, 20), -1); }},
        {"mfShowCheckMark: the mark in the left half",
         [](Row& r) { r.Item.SetDefaultIndex(0); r.S.Checked = true; r.Flags.insert(mfShowCheckMark); },
         [&](Row& r) {
             int x = r.FirstX(text, 0, 20);
             EXPECT_GE(x, 0);
             EXPECT_LT(x, 10);
         }},
        {"a divider inset 14 pixels", [](Row& r) { r.Item.SetCaption("-"); },
         [&](Row& r) {
             EXPECT_EQ(r.Column(5, line), 0);
             EXPECT_EQ(r.Column(14, line), 2);  // the line and its shadow below
             EXPECT_EQ(r.Column(105, line), 2);
             EXPECT_EQ(r.Column(106, line), 0);
         }},
        {"mfNoShortDividers: inset 2", [](Row& r) { r.Item.SetCaption("-"); r.Flags.insert(mfNoShortDividers); },
         [&](Row& r) {
             EXPECT_EQ(r.Column(1, line), 0);
             EXPECT_EQ(r.Column(2, line), 2);
             EXPECT_EQ(r.Column(117, line), 2);
         }},
        {"a shortcut right-aligned", [](Row& r) { r.Item.SetShortCutList("F2"); },
         [&](Row& r) { EXPECT_GT(r.FirstX(text, 90, 114), 95); }},
        {"mfStandardAlign: left-aligned", [](Row& r) { r.Item.SetShortCutList("F2"); r.Flags.insert(mfStandardAlign); },
         [&](Row& r) {
             int x = r.FirstX(text, 90, 114);
             EXPECT_GE(x, 90);
             EXPECT_LT(x, 93);
         }},
        {"the tab's part in the shortcut column", [](Row& r) { r.Item.SetCaption("Open\tF2"); },
         [&](Row& r) {
             EXPECT_GT(r.FirstX(text, 90, 114), 95);
             EXPECT_GE(r.FirstX(text, 24, 90), 24);
         }},
        {"the arrow points right", [](Row& r) { r.S.Submenu = true; },
         [&](Row& r) {
             EXPECT_GE(r.Column(106, text), 5);  // base 8 in from the column's right edge
             EXPECT_EQ(r.Column(109, text), 1);  // tip 5 in
             EXPECT_EQ(r.Column(102, text), 0);
         }},
        {"right to left it points left",
         [](Row& r) { r.S.Submenu = true; r.O.Alignment = T_LFM_Alignment::taRightToLeft; },
         [&](Row& r) {
             EXPECT_GE(r.Column(102, text), 5);  // base 8 in from the left edge
             EXPECT_EQ(r.Column(99, text), 1);
             EXPECT_EQ(r.Column(106, text), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Row r;
        r.Item.SetCaption("Item");
        r.Item.SetShortCutList("");
        r.O.Colors.MenuText = r.O.Colors.HighlightText = r.O.Colors.DisabledText = kText;
        r.O.Colors.DisabledShadow = kText;
        r.O.Colors.Highlight = kHigh;
        r.O.Colors.Line = r.O.Colors.LineShadow = kLine;
        c.Set(r);
        ItemDrawContext ctx;
        ctx.DC = r.Drawn.Picture.Canvas().Handle();
        ctx.Options = &r.O;
        ctx.Flags = r.Flags;
        // The arrow column 20 wide from x 94, over the shortcut's.
        ctx.Cols = {0, 120, 24, 66, 90, 24, 0, 20, 94, 20};
        ctx.Height = 20;
        DrawMenuItem(ctx, &r.Item, r.S);
        c.Check(r);
    }
}

}  // namespace
}  // namespace bramble
