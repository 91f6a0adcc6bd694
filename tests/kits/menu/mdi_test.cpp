// The menu bar on a document frame: merging with the active document's
// menu by group index, the maximised document's icon and caption buttons,
// its system menu from the icon and from Alt+numeric minus, and a picture.
#include <gtest/gtest.h>
#include <windows.h>

#include "kits/menu/menubar.h"
#include "ui/mdi.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

// Each test gets a frame whose own top items sit in groups 0, 1, 5 and 9, and a bar on it.
// Documents made by Child are remembered with an alive token, because several tests free or close
// a document themselves and TearDown must free only those still alive.
struct MDIFixture : ::testing::Test {
    TMDIFrameForm* frame = nullptr;
    TMainMenu2000* menu = nullptr;
    TMenuBar2000* bar = nullptr;

    // The new item is returned so calls can nest: the inner Add makes a top item, and the outer
    // one puts a sub item under it.
    static TMenuItem2000* Add(TMenu* Menu, TMenuItem* Parent, const std::string& Caption, uint8_t Group = 0) {
        auto* i = new TMenuItem2000(Menu);
        i->SetCaption(Caption);
        i->SetGroupIndex(Group);
        Parent->Add(i);
        return i;
    }

    void SetUp() override {
        frame = new TMDIFrameForm(nullptr);
        frame->AfterConstruction();
        frame->SetBounds(60, 60, 560, 400);
        menu = new TMainMenu2000(frame);
        // The gaps between groups 0, 1, 5 and 9 leave room for a document's groups 2 to 4 to land
        // between Edit and Window. A document item in group 1 takes the place of Edit.
        Add(menu, Add(menu, menu->Items(), "&File", 0), "&New");
        Add(menu, Add(menu, menu->Items(), "&Edit", 1), "&Copy");
        Add(menu, Add(menu, menu->Items(), "&Window", 5), "&Cascade");
        Add(menu, Add(menu, menu->Items(), "&Help", 9), "&About");
        frame->SetMenu(menu);
        bar = new TMenuBar2000(frame);
        bar->SetParent(frame);
        bar->Loaded();
        frame->Show();
        // The frame is put in front so that posted keys and opened menus behave as they do for a
        // window the user works in.
        SetForegroundWindow(frame->Handle());
        Pump();
    }

    std::vector<std::pair<TMDIChildForm*, TAliveToken>> children;

    void TearDown() override {
        // Open menus are closed before any form is freed, so no drop-down or hook outlives its
        // forms.
        CloseActiveMenus(true);
        for (auto& [c, alive] : children)
            if (alive.Alive()) TCustomForm::Free(c);
        TCustomForm::Free(frame);
        Pump();
    }

    // A document whose menu brings top items of the given groups.
    TMDIChildForm* Child(const std::vector<std::pair<std::string, uint8_t>>& Tops,
                         TBorderIcons Icons = {biSystemMenu, biMinimize, biMaximize}) {
        auto* c = new TMDIChildForm(nullptr, frame);
        c->AfterConstruction();
        c->SetBorderIcons(Icons);
        c->SetBounds(10, 10, 240, 160);
        auto* m = new TMainMenu2000(c);
        // Each top item gets one sub item, "&Item", so it has a drop-down. Tests reach that sub
        // item as Items(0)->Items(0).
        for (auto& [caption, group] : Tops) Add(m, Add(m, m->Items(), caption, group), "&Item");
        c->SetMenu(m);
        m->Loaded();
        // The token is taken here, before the form can be freed anywhere else.
        children.emplace_back(c, c->AliveToken());
        c->Show();
        Pump();
        return c;
    }

    std::vector<std::string> Tops() {
        std::vector<std::string> r;
        // The system item has no caption of its own, so it is listed as "[icon]" and whole bars
        // can be compared as lists.
        for (int i = 0; i < bar->TopCount(); ++i) r.push_back(bar->IsSystemItem(i) ? "[icon]" : bar->TopItem(i)->Caption());
        return r;
    }
    void Activate(TCustomForm* C) {
        // Activation goes through the MDI client window with the document's handle. The pump then
        // lets the bar merge again.
        SendMessage(frame->ClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(C->Handle()), 0);
        Pump();
    }
    void Maximize(TCustomForm* C) {
        SendMessage(frame->ClientHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(C->Handle()), 0);
        Pump();
    }
    // Midpoint in bar client coordinates, e.g. {10, 0, 50, 20} gives (30, 10).
    LPARAM Centre(RECT R) { return MAKELPARAM((R.left + R.right) / 2, (R.top + R.bottom) / 2); }
    void Click(RECT R) {
        // The messages are posted, not sent, so that down and up arrive in order through the
        // message loop while Pump runs.
        PostMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Centre(R));
        PostMessage(bar->Handle(), WM_LBUTTONUP, 0, Centre(R));
        Pump();
    }
};

TEST_F(MDIFixture, TheActiveDocumentsItemsReplaceTheirGroupsInGroupOrder) {
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Edit", "&Window", "&Help"}));
    // Expected merge: File (0) stays, "Edit text" (1) replaces Edit, Tools and Table (both 3) keep
    // their own order, then Window (5) and Help (9).
    TMDIChildForm* a = Child({{"&Tools", 3}, {"&Edit text", 1}, {"&Table", 3}});
    Activate(a);
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Edit text", "&Tools", "&Table", "&Window", "&Help"}));
    // Another document: only the active one's items show, never those of
    // a document behind it.
    TMDIChildForm* b = Child({{"F&ormat", 2}});
    Activate(b);
    // b brings only group 2, so the frame's own Edit in group 1 comes back while a is behind.
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Edit", "F&ormat", "&Window", "&Help"}));
    Activate(a);
    EXPECT_EQ(Tops()[2], "&Tools");
    // Documents going away take their items with them at once.
    TCustomForm::Free(a);
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Edit", "F&ormat", "&Window", "&Help"}));
    TCustomForm::Free(b);
    Pump();
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Edit", "&Window", "&Help"}));
}

// Only the shown menus answer keys: a document behind the active one keeps
// its shortcuts to itself.
TEST_F(MDIFixture, ADocumentsShortCutFiresOnlyWhileItsMenuIsShown) {
    std::vector<TMenuItem*> fired;
    // Both documents put a Ctrl+K item in group 3, so only the choice of the active one decides
    // which item fires.
    TMDIChildForm* docs[] = {Child({{"&Tools", 3}}), Child({{"T&able", 3}})};
    for (TMDIChildForm* c : docs) {
        auto* it = static_cast<TMenuItem2000*>(c->Menu()->Items()->Items(0)->Items(0));
        it->SetShortCutList("Ctrl+K");
        it->OnClick = [&fired, it](TObject*) { fired.push_back(it); };
    }
    // The current key state is copied, and the high bit (0x80), which marks a key as down, is set
    // for Ctrl. The saved state is put back after each press so later code does not see Ctrl held.
    BYTE keys[256], saved[256];
    GetKeyboardState(saved);
    std::copy(std::begin(saved), std::end(saved), keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    // docs[1] is activated first and docs[0] second, so neither the first- nor the last-made
    // document can pass by chance.
    for (TMDIChildForm* c : {docs[1], docs[0]}) {
        Activate(c);
        fired.clear();
        SetKeyboardState(keys);
        PostMessage(frame->Handle(), WM_KEYDOWN, 'K', 1);
        Pump();
        SetKeyboardState(saved);
        EXPECT_EQ(fired, std::vector<TMenuItem*>{c->Menu()->Items()->Items(0)->Items(0)});
    }
}

TEST_F(MDIFixture, CaptionButtonsOnlyWithAMaximisedDocumentAndTheirCommands) {
    TMDIChildForm* c = Child({});
    EXPECT_FALSE(bar->IsSystemItem(0));
    // Before any document is maximised, the close button (3) has an empty rectangle.
    RECT none = bar->CaptionButtonRect(3);
    EXPECT_TRUE(IsRectEmpty(&none));
    Maximize(c);
    ASSERT_TRUE(bar->IsSystemItem(0));
    // Buttons are numbered 1 minimise, 2 restore, 3 close. Close ends 1 px before the bar's right
    // edge and 2 px above its bottom. Restore ends 2 px before close starts, and minimise touches
    // restore.
    RECT close = bar->CaptionButtonRect(3), restore = bar->CaptionButtonRect(2), minimise = bar->CaptionButtonRect(1);
    EXPECT_EQ(close.right, bar->Width() - 1);
    EXPECT_EQ(close.bottom, bar->Height() - 2);
    EXPECT_EQ(restore.right, close.left - 2);
    EXPECT_EQ(minimise.right, restore.left);
    EXPECT_GT(bar->TopItemRect(1).left, 0);  // the items follow the icon

    // A press that leaves the button before its release does nothing.
    PostMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Centre(minimise));
    // The mouse moves to (2, 2), off the button, before the release there.
    PostMessage(bar->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(2, 2));
    PostMessage(bar->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    Pump();
    EXPECT_TRUE(IsZoomed(c->Handle()));
    // 0 means no button is left pressed.
    EXPECT_EQ(bar->PressedButton(), 0);

    Click(minimise);
    EXPECT_TRUE(IsIconic(c->Handle()));
    // A minimised document is no longer maximised, so its icon leaves the bar.
    EXPECT_FALSE(bar->IsSystemItem(0));
    Maximize(c);
    Click(bar->CaptionButtonRect(2));
    EXPECT_FALSE(IsZoomed(c->Handle()));
    EXPECT_FALSE(IsIconic(c->Handle()));
    Maximize(c);
    // The handle is kept because the close frees c.
    HWND h = c->Handle();
    Click(bar->CaptionButtonRect(3));
    Pump();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(frame->ActiveMDIChild(), nullptr);
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Edit", "&Window", "&Help"}));

    // A double click on the icon closes the document too.
    TMDIChildForm* d = Child({});
    Maximize(d);
    h = d->Handle();
    ASSERT_TRUE(bar->IsSystemItem(0));
    PostMessage(bar->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, Centre(bar->TopItemRect(0)));
    Pump(6);
    EXPECT_FALSE(IsWindow(h));
}

// Right to left the icon holds the bar's right end and the caption buttons
// its left end, mirrored; painting and presses follow.
TEST_F(MDIFixture, RightToLeftTheIconAtTheRightEndTheButtonsAtTheLeft) {
    TMDIChildForm* c = Child({});
    Maximize(c);
    bar->Options().Alignment = T_LFM_Alignment::taRightToLeft;
    bar->Repaint();
    ASSERT_TRUE(bar->IsSystemItem(0));
    RECT icon = bar->TopItemRect(0), last = bar->TopItemRect(bar->TopCount() - 1);
    RECT close = bar->CaptionButtonRect(3), restore = bar->CaptionButtonRect(2), minimise = bar->CaptionButtonRect(1);
    // Mirrored: the icon ends at the bar's right edge and the last item ends where the icon
    // starts. Close starts at 1, restore 2 px after close, and minimise right after restore.
    EXPECT_EQ(icon.right, bar->Width());
    EXPECT_EQ(last.right, icon.left);
    EXPECT_EQ(close.left, 1);
    EXPECT_EQ(restore.left, close.right + 2);
    EXPECT_EQ(minimise.left, restore.right);
    // The buttons must end before the first item, so that the scan below has a gap to check.
    ASSERT_LT(minimise.right, bar->TopItemRect(1).left);

    // Painted where it is pressed: the buttons' edges, nothing between them
    // and the items.
    TBitmap pic(bar->Width(), bar->Height());
    // WM_PAINT with an HDC in wParam paints the bar into the bitmap.
    bar->Perform(WM_PAINT, reinterpret_cast<WPARAM>(pic.Canvas().Handle()), 0);
    int marks[2] = {0, 0};
    // This scans one row through the middle of the buttons, from 0 to the first item. Pixels not
    // in the menu colour count in marks[0] up to minimise.right, and in marks[1] past it, where
    // none may be.
    for (int x = 0; x < bar->TopItemRect(1).left; ++x)
        marks[x > minimise.right] += test::PixelAt(pic, x, (close.top + close.bottom) / 2) != ColorToRGB(clMenu);
    EXPECT_GT(marks[0], 10);
    EXPECT_EQ(marks[1], 0);
    Click(minimise);
    EXPECT_TRUE(IsIconic(c->Handle()));
}

// One colour all over, opaque.
HICON SolidIcon(COLORREF Colour) {
    // A 16 x 16 colour bitmap filled with Colour, plus an all-zero mask, is made into an icon.
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, 16, 16);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, colour);
    RECT r{0, 0, 16, 16};
    HBRUSH brush = CreateSolidBrush(Colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // Sixteen one-WORD rows of a 1-bit-per-pixel mask. Every AND bit is 0, so every pixel shows
    // the colour bitmap.
    static const WORD kOpaque[16] = {};
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, kOpaque);
    // The fields are, in order: fIcon, the hotspot x and y, the mask and the colour bitmap.
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of the bitmaps, so both are deleted here.
    DeleteObject(mask);
    DeleteObject(colour);
    return icon;
}

// The maximised document's icon: its own, else its frame's, else the
// program's or the system's.
TEST_F(MDIFixture, TheDocumentsIconElseTheFramesIcon) {
    constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);
    struct Case {
        const char* Name;
        COLORREF Document, Frame;  // 0: no icon of its own
        COLORREF Shown;            // 0: neither colour
    } cases[] = {
        {"the document's own", kRed, kBlue, kRed},
        {"none of the document's: the frame's", 0, kBlue, kBlue},
        {"neither", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMDIChildForm* doc = Child({});
        // A null handle leaves the form with no icon of its own.
        doc->Icon().SetHandle(c.Document ? SolidIcon(c.Document) : nullptr);
        frame->Icon().SetHandle(c.Frame ? SolidIcon(c.Frame) : nullptr);
        Maximize(doc);
        ASSERT_TRUE(bar->IsSystemItem(0));
        TBitmap pic(bar->Width(), bar->Height());
        bar->Perform(WM_PAINT, reinterpret_cast<WPARAM>(pic.Canvas().Handle()), 0);
        RECT icon = bar->TopItemRect(0);
        COLORREF seen = test::PixelAt(pic, icon.left + 7, icon.top + 6);
        // With neither icon set, the program's or the system's icon is drawn, and its colour is
        // not fixed, so the test only rules out red and blue.
        if (c.Shown) {
            EXPECT_EQ(seen, c.Shown);
        } else {
            EXPECT_NE(seen, kRed);
            EXPECT_NE(seen, kBlue);
        }
        // Each case's document is freed so that the next case's document is the only maximised
        // one.
        TCustomForm::Free(doc);
        Pump();
    }
}

TEST_F(MDIFixture, TheDocumentsSystemMenuFromTheIconAndFromAltMinus) {
    struct Case {
        bool maximised;
        bool byKey;  // Alt+numeric minus, else a click on the icon
        WPARAM choose;
        const char* expect;
    } cases[] = {
        {true, false, 'N', "minimised"},  // Mi&nimize
        {true, true, 'R', "normal"},      // &Restore
        {false, true, 'X', "maximised"},  // Ma&ximize
        {true, true, 'C', "closed"},      // &Close
    };
    for (const Case& k : cases) {
        TMDIChildForm* c = Child({});
        if (k.maximised) Maximize(c);
        HWND h = c->Handle();
        std::vector<std::string> shown;
        // This stays true if no "Ma&ximize" entry is shown.
        bool maximizeEnabled = true;
        // Looked at once the drop-down shows, then the entry is chosen.
        auto look = [&] {
            TPopupMenu2000Form* w = bar->DropDownMenu()->Window();
            // The bar's icon shows the document's own system menu.
            if (w && k.maximised) {
                EXPECT_NE(w->NativeMenu(), nullptr);
            }
            for (int i = 0; w && i < w->ShownCount(); ++i) {
                TMenuItem* it = w->ShownItem(i);
                // A shown entry with no menu item comes from the native system menu, so its text
                // and enabled state are read at its native position.
                NativeMenuEntry e = it ? NativeMenuEntry{} : ReadNativeMenuEntry(w->NativeMenu(), w->ShownNativePos(i));
                shown.push_back(it ? it->Caption() : e.Text);
                // A prefix match, so text after the caption in the entry still matches.
                if (shown.back().find("Ma&ximize") == 0) maximizeEnabled = it ? it->Enabled() : e.Enabled();
            }
            // The case's accelerator key is posted to pick the entry.
            PostMessage(frame->Handle(), WM_KEYDOWN, k.choose, 1);
        };
        auto shows = [this] {
            TPopupMenu2000Form* w = bar->DropDownMenu()->Window();
            return w && w->IsOpen() && !w->Showing();
        };
        // OnPopup fires before the drop-down is ready, so look is deferred until shows returns
        // true.
        bar->DropDownMenu()->OnPopup = [&](TObject*) { test::WhenReady(shows, look); };
        // Bit 29 of lParam is the context code, set when Alt is held. VK_SUBTRACT is the
        // numeric-pad minus.
        if (k.byKey) PostMessage(frame->Handle(), WM_SYSKEYDOWN, VK_SUBTRACT, 1 << 29);
        else PostMessage(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, Centre(bar->TopItemRect(0)));
        // Waits until look has run and the drop-down has closed again.
        test::PumpUntil([&] { return !shown.empty() && !bar->DropDownMenu()->IsFormOpen(); });
        Pump(6);
        EXPECT_GE(shown.size(), 5u) << k.expect;
        // Maximize is offered only to a document that is not maximised.
        EXPECT_EQ(maximizeEnabled, !k.maximised) << k.expect;
        // "closed" is tested first, because the other checks mean nothing on a destroyed handle.
        std::string state = !IsWindow(h)         ? "closed"
                            : IsIconic(h)        ? "minimised"
                            : IsZoomed(h)        ? "maximised"
                                                 : "normal";
        EXPECT_EQ(state, k.expect);
        EXPECT_FALSE(bar->DropDownMenu()->IsFormOpen());
        // In the close case the document is already gone.
        if (IsWindow(h)) TCustomForm::Free(c);
        Pump();
    }
}

TEST_F(MDIFixture, ScreenshotOfTheBarWithAMaximisedDocument) {
    // Asks for no minimise box; the platform's client may still give one.
    TMDIChildForm* c = Child({{"&Tools", 3}}, {biSystemMenu, biMaximize});
    Maximize(c);
    Activate(c);
    // The bar's items are rebuilt before the frame is captured.
    bar->UpdateItems(true);
    Pump();
    // The whole frame: the bar over the maximised document.
    TBitmap b(frame->Width(), frame->Height());
    frame->PaintTo(b.Canvas().Handle(), 0, 0);
    b.SaveToFile(test::ArtifactsDir() + "\\menubar-mdi.bmp");
    EXPECT_TRUE(bar->IsSystemItem(0));
    // A minimise button with a non-zero rectangle shows that the client gave one.
    EXPECT_FALSE(bar->CaptionButtonRect(1).left == 0 && bar->CaptionButtonRect(1).right == 0);
}

}  // namespace
}  // namespace bramble
