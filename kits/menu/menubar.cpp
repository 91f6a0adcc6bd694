/*
 * The bar lays out the visible top items of its menu into rows that wrap at the parent's width,
 * paints them off screen through DrawMenuItem, and opens each item's drop-down through one popup
 * that it creates once and reuses. mode_ holds its state: 0 idle, 1 an item hot under the mouse, 2
 * a menu active by mouse or keyboard. Keys reach BarKeyMessage from a message hook and are mostly
 * turned into LFM_BARWORK messages posted to the bar, so drop-downs and shortcuts run from its own
 * queue. DropDown loops while switch_to_ names another item, so moving along the bar reopens the
 * drop-down without nesting calls.
 */
#include "kits/menu/menubar.h"

#include <algorithm>

#include "kits/menu/itemdraw.h"
#include "kits/menu/menutext.h"
#include "ui/canvasext.h"
#include "ui/forms.h"
#include "ui/mdi.h"

namespace bramble {

namespace {

// The wParam of LFM_BARWORK. For kDropDown the lParam packs the item index in its low word and a
// nonzero high word to select the drop-down's first entry; for kShortCut the lParam is the
// shortcut.
enum BarWork : WPARAM { kDropDown = 1, kShortCut = 2, kSystemMenu = 3 };
// Set in DropDown and handled in WndProc, where it fires only once before it is killed.
constexpr UINT_PTR kHiddenTimer = 3;

// Searches every depth. Only a TMenuItem2000 that is both Hidden and Visible counts, though plain
// items are still searched for kit children. DropDown uses the result to decide whether to arm the
// hidden-items timer.
bool HasHiddenBelow(TMenuItem* Item) {
    for (int i = 0; i < Item->Count(); ++i) {
        auto* k = dynamic_cast<TMenuItem2000*>(Item->Items(i));
        if ((k && k->Hidden() && k->Visible()) || HasHiddenBelow(Item->Items(i))) return true;
    }
    return false;
}

// A window's system menu with the states the platform gives it when it
// opens it itself.
HMENU PrepareSystemMenu(HWND Window) {
    // FALSE takes the window's current system menu rather than resetting it, so only the states
    // set below change.
    HMENU sys = GetSystemMenu(Window, FALSE);
    if (!sys) return nullptr;
    LONG_PTR style = GetWindowLongPtrA(Window, GWL_STYLE);
    bool iconic = IsIconic(Window), zoomed = IsZoomed(Window);
    auto state = [&](UINT command, bool enabled) {
        EnableMenuItem(sys, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    };
    // For a maximised sizable window, Restore is enabled, Move, Size and Maximize are grayed, and
    // Minimize follows WS_MINIMIZEBOX.
    state(SC_RESTORE, iconic || zoomed);
    state(SC_MOVE, !iconic && !zoomed);
    state(SC_SIZE, !iconic && !zoomed && (style & WS_THICKFRAME));
    state(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
    state(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
    return sys;
}

// Ctrl or Alt down, a function key, or one of the editing keys.
bool LooksLikeShortCut(WPARAM Key) {
    // A negative GetKeyState means the key is down.
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return true;
    if (Key >= VK_F1 && Key <= VK_F12) return true;
    switch (Key) {
        case VK_ESCAPE: case VK_DELETE: case VK_INSERT: case VK_BACK: case VK_RETURN: return true;
        default: return false;
    }
}

// Depth first: an item is tested before its children. A kit item decides the match itself; a plain
// item matches only a nonzero shortcut, so a zero Key never matches a plain item.
TMenuItem* FindShortCut(TMenuItem* Parent, TShortCut Key) {
    for (int i = 0; i < Parent->Count(); ++i) {
        TMenuItem* it = Parent->Items(i);
        auto* k = dynamic_cast<TMenuItem2000*>(it);
        if (k ? k->HasShortCutValue(Key) : (it->ShortCut() != 0 && it->ShortCut() == Key)) return it;
        if (TMenuItem* sub = FindShortCut(it, Key)) return sub;
    }
    return nullptr;
}

}  // namespace


// Registers the bar in MenuBars, which the destructor undoes. sys_item_ has no owner and stands
// for a maximised document's system menu at the front of the bar.
TCustomMenuBar2000::TCustomMenuBar2000(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 50, 21);
    SetAlign(alTop);
    SetParentFont(false);
    MenuBars().push_back(this);
    sys_item_ = std::make_unique<TMenuItem2000>(nullptr);
    TakeOptions();
    // Keys reach the bar through the kit's message hook; document and
    // activation changes through the other two.
    InstallGetMessageHook();
    InstallActivationHooks();
}

// Unregisters the bar and removes its hooks first, so no hook reaches a half-destroyed bar. The
// active menus are closed only when the active popup is this bar's own.
TCustomMenuBar2000::~TCustomMenuBar2000() {
    auto& bars = MenuBars();
    bars.erase(std::remove(bars.begin(), bars.end(), static_cast<TMenuBarLink*>(this)), bars.end());
    RemoveGetMessageHook();
    RemoveActivationHooks();
    if (popup_ && ActivePopup() == popup_.get()) CloseActiveMenus(false);
    popup_.reset();
    if (menu_) menu_->RemoveFreeNotification(this);
    FreeBarFont();
}

// With system_font_ off this is the control's Font. Otherwise a menu font is created on first use,
// owned by the bar and deleted by FreeBarFont.
HFONT TCustomMenuBar2000::BarFont() {
    if (!system_font_) return Font().Handle();
    if (!font_) font_ = CreateMenuFont();
    return font_;
}

void TCustomMenuBar2000::FreeBarFont() {
    if (font_) DeleteObject(font_);
    font_ = nullptr;
}

// Turning it on clears ParentFont even when already on. A real change drops the cached font and
// re-lays out, because item widths depend on the font.
void TCustomMenuBar2000::SetSystemFont(bool v) {
    if (v) SetParentFont(false);
    if (v == system_font_) return;
    system_font_ = v;
    FreeBarFont();
    UpdateItems(true);
}

void TCustomMenuBar2000::FontChanged() {
    TCustomControl::FontChanged();
    FreeBarFont();
    UpdateItems(true);
}

void TCustomMenuBar2000::SetCtl3D(bool v) {
    if (v == ctl3d_) return;
    ctl3d_ = v;
    Invalidate();
}

// Transparent drops csOpaque and keeps a parent_image_ of at least 1×1, which Paint fills with the
// parent's picture. Any open drop-down is closed.
void TCustomMenuBar2000::SetTransparent(bool v) {
    if (v == transparent_) return;
    transparent_ = v;
    TControlStyle style = ControlStyle();
    if (v) style.erase(csOpaque);
    else style.insert(csOpaque);
    SetControlStyle(style);
    if (v) parent_image_ = std::make_unique<TBitmap>(std::max(1, Width()), std::max(1, Height()));
    else parent_image_.reset();
    if (popup_ && popup_->IsFormOpen()) CloseActiveMenus(true);
    Invalidate();
}

// The system item has no action of its own and is skipped.
void TCustomMenuBar2000::InitiateAction() {
    for (TMenuItem* it : TopItems())
        if (it != sys_item_.get() && it->Visible()) it->InitiateAction();
}

// FreeNotification makes Notification clear menu_ when the menu is freed.
void TCustomMenuBar2000::SetMenu(TMenu* v) {
    if (v == menu_) return;
    if (menu_) menu_->RemoveFreeNotification(this);
    menu_ = v;
    if (v) v->FreeNotification(this);
    UpdateItems(true);
}

void TCustomMenuBar2000::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opInsert) {
        // A main menu put on the bar's form is what a bar without one shows.
        if (auto* m = dynamic_cast<TMainMenu*>(AComponent); m && !menu_) SetMenu(m);
        return;
    }
    if (Operation != opRemove) return;
    // rects_ still points at the freed menu's items. Clearing them along with the selection and
    // the open index keeps Paint, ItemAt and DropDown away from them.
    if (AComponent == menu_) {
        menu_ = nullptr;
        rects_.clear();
        selected_ = open_ = -1;
    }
    if (AComponent == StatusBar) StatusBar = nullptr;
}

// Takes the form's menu when the bar has none, then removes it from the form.
void TCustomMenuBar2000::Loaded() {
    TCustomControl::Loaded();
    TCustomForm* form = GetWorkingForm(this);
    if (!menu_ && form && form->Menu()) SetMenu(form->Menu());
    // Only the bar shows the menu.
    if (form && menu_ && form->Menu() == menu_) form->SetMenu(nullptr);
    TakeOptions();
    UpdateItems(true);
}

// work_ is the bar's own painting copy of options_. DropDown hands options_ itself to the popup,
// so these overrides never reach drop-downs.
void TCustomMenuBar2000::TakeOptions() {
    work_.Assign(options_);
    // Captions centred in their items, whatever the alignment: right to
    // left is the bar's own layout, read from Options where it is made.
    work_.Alignment = T_LFM_Alignment::taCenter;
    work_.Margins.Left = work_.Margins.Top = work_.Margins.Right = work_.Margins.Bottom = 0;
}

// Skipped while loading or destroying, like UpdateItems.
void TCustomMenuBar2000::Repaint() {
    if (ComponentState().contains(csLoading) || ComponentState().contains(csDestroying)) return;
    TakeOptions();
    UpdateItems(true);
    TCustomControl::Update();
}

// Update is routed through Repaint, so it re-takes the options and re-lays out before painting.
void TCustomMenuBar2000::Update() { Repaint(); }

// The order is the sys item first, present only with a maximised child, then either the merged
// items of a kit main menu or the visible items of a plain menu. Relayout builds rects_ in this
// order.
std::vector<TMenuItem*> TCustomMenuBar2000::TopItems() const {
    std::vector<TMenuItem*> items;
    if (!menu_) return items;
    if (MaximizedChild()) items.push_back(sys_item_.get());
    if (auto* main = dynamic_cast<TCustomMainMenu2000*>(menu_)) {
        for (int i = 0; i < main->GetMergedCount(); ++i)
            if (TMenuItem* it = main->GetMergedItem(i); it && it->Visible()) items.push_back(it);
        return items;
    }
    for (int i = 0; i < menu_->Items()->Count(); ++i)
        if (menu_->Items()->Items(i)->Visible()) items.push_back(menu_->Items()->Items(i));
    return items;
}

// The popup is created on the first call and kept for the bar's life. Its Bar link lets it reach
// back to the bar.
void TCustomMenuBar2000::UpdateItems(bool Rebuild) {
    if (ComponentState().contains(csLoading) || ComponentState().contains(csDestroying)) return;
    if (!popup_) {
        popup_ = std::make_unique<TCustomPopupMenu2000>(nullptr);
        popup_->Bar = this;
    }
    if (Rebuild) {
        Relayout();
        BuildToolTips();
    }
    Invalidate();
}

// One tool for each top rect with a non-empty hint. It needs a window handle, so before one exists
// the bar has no tips.
void TCustomMenuBar2000::BuildToolTips() {
    tips_.reset();
    if (!ShowHint() || !HandleAllocated()) return;
    tips_ = std::make_unique<T_LFM_ToolTipWindow>(TWinControl::Handle());
    for (const TopRect& t : rects_) {
        auto* k = dynamic_cast<TMenuItem2000*>(t.Item);
        std::string hint = k ? k->KitHint() : t.Item->Hint();
        if (!hint.empty()) tips_->AddTool(t.Rect, hint);
    }
}

// Checked in order: the kit bitmap, then 16 for a kit item with a default glyph, then the image
// list's width, then a plain item's bitmap plus 4. Anything else gets 0.
int TCustomMenuBar2000::GlyphWidth(TMenuItem* Item) const {
    auto* k = dynamic_cast<TMenuItem2000*>(Item);
    if (k && k->HasBitmap()) return k->Bitmap().Width();
    if (k && k->DefaultIndex() >= 0) return 16;
    if (Item->ImageIndex() >= 0 && menu_ && menu_->Images()) return menu_->Images()->Width();
    // A class-library item's picture keeps a gap to its caption.
    if (!k && Item->HasBitmap()) return Item->Bitmap().Width() + 4;
    return 0;
}

// Measures each caption with a screen DC and the bar font. An item's width is text, glyph and 12;
// the sys item takes bs+6. Row height is the largest text height plus 5, or bs+4.
void TCustomMenuBar2000::Relayout() {
    if (auto* main = dynamic_cast<TCustomMainMenu2000*>(menu_)) main->BuildMergedItems();
    std::vector<TMenuItem*> items = TopItems();
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, BarFont());
    std::vector<int> widths;
    int height = 0, widest = 0;
    int bs = MenuButtonSize();
    for (TMenuItem* it : items) {
        if (it == sys_item_.get()) {
            widths.push_back(bs + 6);
            height = std::max(height, bs + 4);
            continue;
        }
        std::string t = menukit::StripAmpersands(it->Caption());
        SIZE s{};
        GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &s);
        int w = s.cx + GlyphWidth(it);
        widths.push_back(w + 12);
        height = std::max<int>(height, s.cy + 5);
        widest = std::max(widest, w + 12);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);

    // A parent that sizes itself to the bar gives no width to wrap at: its
    // width is the bar's own from the last fit.
    int avail = StretchToParent && Parent() ? Parent()->ClientWidth() : INT32_MAX;
    avail = std::max(avail, widest);
    rects_.clear();
    int x = 0, y = 0;
    // A new row starts only when the row already holds an item. With avail 100 and widths 40, 40,
    // 40, the third lands at x 80, where 80+40 exceeds 100, so it moves to x 0 and y height+1.
    for (size_t i = 0; i < items.size(); ++i) {
        if (x > 0 && x + widths[i] > avail) {
            x = 0;
            y += height + 1;
        }
        rects_.push_back({items[i], RECT{x, y, x + widths[i], y + height}});
        x += widths[i];
    }
    // The document's caption buttons need their room after the last item.
    bool buttons = !items.empty() && items.front() == sys_item_.get();
    int buttonsWidth = 3 * bs + 3;
    // The buttons take their own row when they don't fit after the last item. With bs 16 they are
    // 51 wide, so with avail 200 and x 180, 231 exceeds 200 and they go to a new row.
    bool ownRow = buttons && x > 0 && x + buttonsWidth > std::max(avail, buttonsWidth);
    if (ownRow) y += height + 1;
    // 50×10 is the size of a bar with no items.
    int w = 50, h = 10;
    if (!rects_.empty()) {
        w = 0;
        for (const TopRect& r : rects_) w = std::max<int>(w, r.Rect.right);
        // The height covers the last item or, when there are buttons, their row at y.
        h = std::max<int>(rects_.back().Rect.bottom, buttons ? y + height : 0);
        if (buttons) w = std::max<int>(w, ownRow ? buttonsWidth : rects_.back().Rect.right + buttonsWidth);
    }
    // A stretched bar is never narrower than its parent's client area.
    if (StretchToParent && Parent()) w = std::max(w, Parent()->ClientWidth());
    if (RightToLeft()) PlaceRightToLeft(w);
    // A selection past the new item count is dropped.
    if (selected_ >= TopCount()) selected_ = -1;
    SetBounds(Left(), Top(), w, h);
}

// True when the active window is the bar's root form, a window owned by it, or the root's own
// owner.
bool TCustomMenuBar2000::FormActive() {
    if (!HandleAllocated()) return false;
    HWND root = GetAncestor(TWinControl::Handle(), GA_ROOT);
    HWND active = GetActiveWindow();
    if (!active) return false;
    if (active == root) return true;
    // A floating window (the toolbar the bar sits on) owned by the form.
    HWND owner = GetWindow(root, GW_OWNER);
    return GetWindow(active, GW_OWNER) == root || (owner && active == owner);
}

// Shifts the origin by the bar's position so the parent's area under the bar lands at 0,0. The
// parent erases and paints into this DC, clipped to the parent's size.
void TCustomMenuBar2000::PaintParentImage() {
    if (!Parent()) return;
    if (!parent_image_) parent_image_ = std::make_unique<TBitmap>(1, 1);
    if (parent_image_->Width() != Width() || parent_image_->Height() != Height())
        parent_image_->SetSize(std::max(1, Width()), std::max(1, Height()));
    HDC dc = parent_image_->Canvas().Handle();
    int saved = SaveDC(dc);
    SetWindowOrgEx(dc, Left(), Top(), nullptr);
    IntersectClipRect(dc, 0, 0, Parent()->Width(), Parent()->Height());
    Parent()->Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    Parent()->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    RestoreDC(dc, saved);
}

// Fills the item columns by hand. Left to right, with r.left 10 and glyph 16, the bitmap sits at
// 14 and the caption at 30, ending 4 short of r.right. ShortCutX and ArrowX sit at r.right, so
// those columns get no room.
void TCustomMenuBar2000::PaintTopItem(HDC DC, int Index, const T_LFM_Options& Work) {
    const TopRect& t = rects_[static_cast<size_t>(Index)];
    RECT r = t.Rect;
    // An item shows as selected only while the bar is hot or active.
    bool sel = Index == selected_ && mode_ > 0;
    // Ctl3D: an active menu's item pressed in, a hot one raised; flat bars
    // highlight instead.
    bool pressed = sel && mode_ == 2 && ctl3d_;
    if (t.Item == sys_item_.get()) {  // the document's icon, drawn with the document parts
        if (pressed) DrawEdge(DC, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (sel) DrawEdge(DC, &r, BDR_RAISEDINNER, BF_RECT);
        return;
    }
    // A pressed item's content moves one pixel right and down, together with its sunken edge.
    int shift = pressed ? 1 : 0;
    int glyph = GlyphWidth(t.Item);
    ItemDrawContext c;
    c.DC = DC;
    c.Options = &Work;
    c.Flags = Work.Flags;
    c.Font = BarFont();
    c.Images = menu_ ? menu_->Images() : nullptr;
    c.Transparent = transparent_;
    c.SingleLine = true;
    c.Top = r.top + shift;
    c.Height = r.bottom - r.top;
    c.Cols.ItemLeft = r.left + shift;
    c.Cols.ItemRight = r.right + shift;
    if (RightToLeft()) {  // the glyph at the item's end; Work's caption stays centred
        c.Cols.BitmapX = r.right - 4 - glyph + shift;
        c.Cols.CaptionX = r.left + 4 + shift;
        c.Cols.CaptionWidth = c.Cols.BitmapX - c.Cols.CaptionX;
    } else {
        c.Cols.BitmapX = r.left + 4 + shift;
        c.Cols.CaptionX = c.Cols.BitmapX + glyph;
        c.Cols.CaptionWidth = r.right - 4 + shift - c.Cols.CaptionX;
    }
    c.Cols.BitmapWidth = glyph;
    c.Cols.ShortCutX = c.Cols.ArrowX = r.right;
    ItemDrawState st;
    // On Ctl3D bars the edge drawn below replaces the highlight, so only flat bars pass Selected.
    st.Selected = sel && !ctl3d_;
    st.Disabled = !t.Item->Enabled();
    st.Checked = t.Item->Checked();
    st.Radio = t.Item->RadioItem();
    // The bar shows captions only: a caption's shortcut part stays off it.
    DrawMenuItem(c, t.Item, st);
    if (pressed) DrawEdge(DC, &r, BDR_SUNKENOUTER, BF_RECT);
    else if (sel && ctl3d_) DrawEdge(DC, &r, BDR_RAISEDINNER, BF_RECT);
}

// Fills the background with the parent's picture or the menu colour, paints the MDI parts and each
// item, then copies the result in one BitBlt.
void TCustomMenuBar2000::Paint() {
    HDC target = Canvas().Handle();
    int w = std::max(1, Width()), h = std::max(1, Height());
    // Drawn off screen and copied at once: no flicker while tracking.
    TBitmap work(w, h);
    HDC dc = work.Canvas().Handle();
    RECT all{0, 0, w, h};
    if (transparent_ && Parent()) {
        PaintParentImage();
        BitBlt(dc, 0, 0, w, h, parent_image_->Canvas().Handle(), 0, 0, SRCCOPY);
    } else {
        HBRUSH bg = CreateSolidBrush(ColorToRGB(work_.Colors.Menu));
        FillRect(dc, &all, bg);
        DeleteObject(bg);
    }
    // Grey captions while the form is not active.
    T_LFM_Options look;
    // A copy, so the grey text never reaches work_.
    look.Assign(work_);
    if (!FormActive()) look.Colors.MenuText = look.Colors.DisabledText;
    PaintMDIParts(dc);
    for (int i = 0; i < TopCount(); ++i) PaintTopItem(dc, i, look);
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

// Rects are half open: a point on an item's right or bottom edge belongs to the next one. Returns
// -1 over no item.
int TCustomMenuBar2000::ItemAt(int X, int Y) const {
    for (int i = 0; i < TopCount(); ++i) {
        const RECT& r = rects_[static_cast<size_t>(i)].Rect;
        if (X >= r.left && X < r.right && Y >= r.top && Y < r.bottom) return i;
    }
    return -1;
}

// Repaints only on a real change.
void TCustomMenuBar2000::Select(int Index) {
    if (Index == selected_) return;
    selected_ = Index;
    Invalidate();
}

// While a caption button is held, only its sunken state is tracked. Otherwise it hot-tracks items
// when idle, or switches the open drop-down when active.
void TCustomMenuBar2000::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    if (!FormActive()) return;
    if (tips_ && mode_ != 2) {
        tips_->RelayMouseMove(POINT{X, Y});
        tips_->Activate();
    }
    if (pressed_) {
        // Held on a caption button: sunken only while over it.
        int over = CaptionButtonAt(X, Y) == pressed_ ? pressed_ : 0;
        if (over != pressed_over_) {
            pressed_over_ = over;
            Invalidate();
        }
        return;
    }
    // Moves under 3 pixels on both axes are ignored, so going from 10,10 to 12,11 does nothing.
    // WM_MOUSELEAVE resets last_mouse_ to -100,-100 so the first move after re-entry always
    // passes.
    if (std::abs(X - last_mouse_.x) < 3 && std::abs(Y - last_mouse_.y) < 3) return;
    last_mouse_ = {X, Y};
    int i = ItemAt(X, Y);
    if (mode_ == 2) {
        // CloseActiveMenus(false) ends the current popup; DropDown's loop then finds switch_to_
        // and opens item i.
        if (i >= 0 && i != open_ && popup_ && popup_->IsFormOpen()) {
            // Sliding along the bar switches the open drop-down.
            switch_to_ = i;
            Select(i);
            CloseActiveMenus(false);
        }
        return;
    }
    // TrackMouseEvent asks for the WM_MOUSELEAVE that clears the hot item.
    if (i >= 0) {
        mode_ = 1;
        Select(i);
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, TWinControl::Handle(), 0};
        TrackMouseEvent(&t);
    } else if (mode_ == 1) {
        mode_ = 0;
        Select(-1);
    }
}

void TCustomMenuBar2000::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) {
        CloseActiveMenus(true);
        return;
    }
    // Captures the mouse so MouseMove keeps tracking whether the pointer is still over the pressed
    // button.
    if (int b = CaptionButtonAt(X, Y); b && CaptionButtonAvailable(b)) {
        CloseActiveMenus(true);
        pressed_ = pressed_over_ = b;
        SetCapture(TWinControl::Handle());
        Invalidate();
        return;
    }
    int i = ItemAt(X, Y);
    if (i < 0) return;
    if (open_ == i && popup_ && popup_->IsFormOpen()) {
        // A second press on the open item closes it.
        CloseActiveMenus(true);
        return;
    }
    if (popup_ && popup_->IsFormOpen()) {
        // Another item: the open drop-down's loop ends, then this one opens.
        switch_to_ = i;
        Select(i);
        CloseActiveMenus(false);
        return;
    }
    Select(i);
    DropDown(i, false);
}

// Each pass fires the item's OnClick, picks the entries to show, and opens the popup. The code
// after Popup treats the drop-down as closed and continues with switch_to_, so switching items
// runs as further passes. The alive token stops everything if OnClick or the drop-down frees the
// bar.
void TCustomMenuBar2000::DropDown(int Index, bool SelectFirst) {
    TAliveToken alive = AliveToken();
    for (int next = Index; next >= 0 && alive.Alive();) {
        switch_to_ = -1;
        if (next >= TopCount()) break;
        TMenuItem* item = rects_[static_cast<size_t>(next)].Item;
        if (!item->Enabled()) break;
        if (item->OnClick) item->OnClick(item);
        if (!alive.Alive()) return;
        auto* kit = dynamic_cast<TMenuItem2000*>(item);
        TMenuItem* source = nullptr;
        HMENU native = nullptr;
        // The sys item has no entries of its own: it is cleared and stands for the child's
        // platform system menu, handed over as native.
        if (item == sys_item_.get()) {
            // The document's own system menu: its commands reach it through
            // the frame, which hands system commands to a maximised child.
            if (TCustomForm* child = MaximizedChild()) {
                native = PrepareSystemMenu(child->Handle());
                sys_item_->Clear();
                source = native ? sys_item_.get() : nullptr;
            }
        } else if (kit && kit->AttachMenu()) source = kit->AttachMenu()->Items();
        else if (item->Count() > 0) source = item;
        // An item with nothing to show ends the loop; a keyboard-opened one also leaves menu mode.
        if (!source) {
            if (SelectFirst) ExitMenuMode();
            break;
        }
        mode_ = 2;
        selected_ = open_ = next;
        if (tips_) tips_->Deactivate();
        // The expanded state survives re-assigning the options, so hidden items stay shown while
        // moving between items; ExitMenuMode resets it.
        bool expanded = popup_->Options().Flags.contains(mfHiddenIsVisible);
        popup_->Options().Assign(options_);
        if (expanded) popup_->Options().Flags.insert(mfHiddenIsVisible);
        popup_->SetShowHint(ShowHint());
        popup_->SetSystemFont(system_font_);
        popup_->SetFont(Font());
        popup_->Ctl3D = ctl3d_;
        popup_->SetStatusBar(StatusBar);
        popup_->StatusBarIndex = StatusBarIndex;
        popup_->OnMenuCommand = OnMenuCommand;
        popup_->OnMenuClose = OnMenuClose;
        popup_->OnCloseQuery = OnCloseQuery;
        popup_->SetImages(menu_ ? menu_->Images() : nullptr);
        popup_->SetPopupComponent(this);
        popup_->SetAttachedItem(source);
        popup_->SetNativeMenu(native);
        popup_->SelectFirstOnShow = SelectFirst;
        Invalidate();
        // Resting on the item shows its hidden items after a while.
        if (!options_.Flags.contains(mfNoAutoShowHidden) && HasHiddenBelow(source))
            SetTimer(TWinControl::Handle(), kHiddenTimer, 3000, nullptr);
        RECT r = rects_[static_cast<size_t>(next)].Rect;
        // The drop-down hangs from the item's bottom-left, or bottom-right right to left. UpAnchor
        // gives the popup the item's top in screen coordinates.
        POINT p{RightToLeft() ? r.right : r.left, r.bottom};
        ::ClientToScreen(TWinControl::Handle(), &p);
        POINT top{r.left, r.top};
        ::ClientToScreen(TWinControl::Handle(), &top);
        popup_->UpAnchor = top.y;
        popup_->Popup(p.x, p.y);
        if (!alive.Alive()) return;
        // The native handle is released and the timer stopped. next is -1 unless a switch was
        // requested while the drop-down was open.
        popup_->SetNativeMenu(nullptr);
        KillTimer(TWinControl::Handle(), kHiddenTimer);
        open_ = -1;
        next = switch_to_;
    }
    if (!alive.Alive()) return;
    // Changes that came while the drop-down was open.
    if (pending_layout_) {
        pending_layout_ = false;
        UpdateItems(true);
    }
    Invalidate();
}

// While a switch is pending the bar stays in menu mode, so closing one drop-down doesn't end the
// loop in DropDown.
void TCustomMenuBar2000::ExitMenuMode() {
    if (switch_to_ >= 0) return;  // only switching to another item
    if (popup_) popup_->ResetExpansion();
    mode_ = 0;
    selected_ = -1;
    pressed_ = pressed_over_ = 0;
    Invalidate();
}

bool TCustomMenuBar2000::OwnsWindow(HWND Window) {
    if (!HandleAllocated() || !Window) return false;
    HWND me = TWinControl::Handle();
    return Window == me || IsChild(me, Window);
}

// Any hidden control, or disabled window, from the bar up to its top parent stops the bar from
// taking keys.
bool TCustomMenuBar2000::AcceptsKeys() {
    if (!HandleAllocated() || !menu_) return false;
    for (TControl* c = this; c; c = c->Parent()) {
        if (!c->Visible()) return false;
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated() && !IsWindowEnabled(w->Handle()))
            return false;
    }
    return FormActive();
}

// The bar's menu first, then each distinct menu owning a merged item, with duplicates skipped.
std::vector<TMenu*> TCustomMenuBar2000::ShortCutMenus() const {
    std::vector<TMenu*> menus;
    if (!menu_) return menus;
    menus.push_back(menu_);
    auto* main = dynamic_cast<TCustomMainMenu2000*>(menu_);
    if (!main) return menus;
    // Only the menus the bar shows: a document behind the active one keeps
    // its keys, as it keeps its items off the bar.
    for (int i = 0; i < main->GetMergedCount(); ++i) {
        TMenuItem* it = main->GetMergedItem(i);
        TMenu* m = it ? it->GetParentMenu() : nullptr;
        if (m && std::find(menus.begin(), menus.end(), m) == menus.end()) menus.push_back(m);
    }
    return menus;
}

bool TCustomMenuBar2000::FindShortCutItem(TShortCut Key) const {
    for (TMenu* m : ShortCutMenus())
        if (FindShortCut(m->Items(), Key)) return true;
    return false;
}

void TCustomMenuBar2000::RunShortCut(TShortCut Key) {
    // The first menu that has the key runs it; it may free the menus.
    for (TMenu* m : ShortCutMenus())
        if (KeyMatchesShortCut(Key, m->Items())) return;
}

// The context is read before ExitMenuMode sets selected_ to -1, which would leave no item to read
// it from.
void TCustomMenuBar2000::ShowSelectedHelp() {
    TMenuItem* item = selected_ >= 0 && selected_ < TopCount() ? rects_[static_cast<size_t>(selected_)].Item : nullptr;
    int context = item ? item->HelpContext() : 0;
    CloseActiveMenus(true);
    ExitMenuMode();
    RestoreCaret();
    if (context != 0 && Application && !Application->HelpFile().empty()) ShowMenuHelp(OwnerForm(), context);
}

// A pass with firstLetter false over every item comes first, then one with true; the first enabled
// match wins and opens with its first entry selected.
bool TCustomMenuBar2000::TryAccelerator(char Key) {
    for (bool firstLetter : {false, true})
        for (int i = 0; i < TopCount(); ++i) {
            TMenuItem* it = rects_[static_cast<size_t>(i)].Item;
            if (it->Enabled() && menukit::IsItemAccel(Key, it->Caption(), firstLetter)) {
                Select(i);
                mode_ = 2;
                PostMessage(TWinControl::Handle(), LFM_BARWORK, kDropDown, MAKELPARAM(i, 1));
                return true;
            }
        }
    return false;
}

// Returns true when the bar takes the key. alt_consumed_ marks an Alt press that was used for
// something, so the following release doesn't toggle menu mode.
bool TCustomMenuBar2000::BarKeyMessage(const MSG& Msg) {
    WPARAM key = Msg.wParam;
    HWND me = TWinControl::Handle();
    // Releasing Alt or F10 unused enters keyboard menu mode with the first item selected. The flag
    // is reset on every system key release.
    if (Msg.message == WM_SYSKEYUP) {
        if ((key == VK_MENU || key == VK_F10) && mode_ == 0 && !alt_consumed_) {
            HideCaretCounted();
            mode_ = 2;
            // Keyboard menu mode: an I-beam or a busy cursor left over the
            // form would suggest the pointer still means something there.
            ::SetCursor(LoadCursor(nullptr, IDC_ARROW));
            Select(TopCount() > 0 ? 0 : -1);
        } else if (key != VK_MENU && key != VK_F10 && !alt_consumed_ && LooksLikeShortCut(key)) {
            // A key whose press never reached the bar as a shortcut.
            TShortCut sc = ShortCutOfKey(key, Msg.lParam);
            if (FindShortCutItem(sc)) PostMessage(me, LFM_BARWORK, kShortCut, sc);
        }
        alt_consumed_ = false;
        return true;
    }
    if (Msg.message == WM_SYSKEYDOWN) {
        // Pressing Alt or F10 in menu mode leaves it. F10 is always taken; Alt only when mode_ is
        // still nonzero after that exit.
        if (key == VK_MENU || key == VK_F10) {
            if (mode_ != 0) {
                alt_consumed_ = true;
                ExitMenuMode();
                RestoreCaret();
            }
            return key == VK_F10 || mode_ != 0;
        }
        // Any other system key pressed in menu mode leaves it and is taken.
        if (mode_ != 0) {
            alt_consumed_ = true;
            ExitMenuMode();
            return true;
        }
        // Alt with numpad minus opens the active document's system menu.
        if (key == VK_SUBTRACT) {
            auto* frame = dynamic_cast<TMDIFrameForm*>(OwnerForm());
            if (frame && frame->ActiveMDIChild()) {
                alt_consumed_ = true;
                PostMessage(me, LFM_BARWORK, kSystemMenu, 0);
                return true;
            }
        }
        TShortCut sc = ShortCutOfKey(key, Msg.lParam);
        if (FindShortCutItem(sc)) {
            PostMessage(me, LFM_BARWORK, kShortCut, sc);
            alt_consumed_ = true;
            return true;
        }
        // The virtual-key codes of letters and digits equal their characters; other keys give no
        // accelerator.
        char ch = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ? static_cast<char>(key) : 0;
        if (ch && TryAccelerator(ch)) {
            alt_consumed_ = true;
            return true;
        }
        return false;
    }
    if (Msg.message != WM_KEYDOWN) return false;
    // Moving along the bar with no drop-down open. Selection wraps: with 4 items, Left from item 0
    // gives (0-1+4)%4 = 3, and no selection counts as item 0.
    if (mode_ == 2 && !(popup_ && popup_->IsFormOpen())) {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        switch (key) {
            case VK_RIGHT:
            case VK_LEFT:
            case VK_TAB: {
                if (TopCount() == 0) return true;
                int step = (key == VK_LEFT || (key == VK_TAB && shift)) ? -1 : 1;
                Select((std::max(selected_, 0) + step + TopCount()) % TopCount());
                return true;
            }
            case VK_UP:
            case VK_DOWN:
            case VK_RETURN:
            case VK_SPACE:
                // Opens the selected item's drop-down with its first entry selected.
                if (selected_ >= 0) PostMessage(me, LFM_BARWORK, kDropDown, MAKELPARAM(selected_, 1));
                return true;
            case VK_ESCAPE:
                ExitMenuMode();
                RestoreCaret();
                return true;
            case VK_F1:
                ShowSelectedHelp();
                return true;
            default: {
                char ch = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ? static_cast<char>(key) : 0;
                // A key that matches nothing beeps but is still taken.
                if (!ch || !TryAccelerator(ch)) MessageBeep(0);
                return true;
            }
        }
    }
    // With a drop-down open only Left and Right are handled here, counted from the open item; the
    // drop-down gets the rest.
    if (mode_ == 2 && popup_ && popup_->IsFormOpen() && (key == VK_LEFT || key == VK_RIGHT)) {
        // Left and Right in a top drop-down move along the bar.
        if (TopCount() == 0) return true;
        int step = key == VK_LEFT ? -1 : 1;
        int next = (std::max(open_, 0) + step + TopCount()) % TopCount();
        switch_to_ = next;
        Select(next);
        CloseActiveMenus(false);
        return true;
    }
    if (!menu_) return false;
    TShortCut sc = ShortCutOfKey(key, Msg.lParam);
    if (FindShortCutItem(sc)) {
        // Run from the bar's own queue, not from inside the hook.
        PostMessage(me, LFM_BARWORK, kShortCut, sc);
        return true;
    }
    return false;
}

// Menu changes are coalesced and held back while a drop-down is open. Bar work runs the requests
// posted from key handling, and a few platform messages reset the font, the hidden-items timer and
// hot tracking.
void TCustomMenuBar2000::WndProc(TMessage& M) {
    switch (M.Msg) {
        case LFM_MENUCHANGED: {
            // A document change that MDIChanged reports as no change is dropped.
            if (M.WParam == lfmMDIChanged && !MDIChanged()) return;
            // A rebuild request (lfmRebuild or a wParam of 1) sets the flag. Any other request
            // only repaints, unless an earlier rebuild is still pending.
            if (M.WParam == lfmRebuild || M.WParam == 1) pending_layout_ = true;
            MSG more;
            // Several changes in a row: one re-layout, with the last.
            if (PeekMessage(&more, TWinControl::Handle(), LFM_MENUCHANGED, LFM_MENUCHANGED, PM_NOREMOVE)) return;
            // While a drop-down is open the change waits; DropDown applies the pending re-layout
            // when its loop ends.
            if (popup_ && popup_->IsFormOpen()) return;
            bool relayout = pending_layout_;
            pending_layout_ = false;
            UpdateItems(relayout);
            return;
        }
        case LFM_BARWORK:
            if (M.WParam == kDropDown) DropDown(LOWORD(M.LParam), HIWORD(M.LParam) != 0);
            else if (M.WParam == kSystemMenu) ShowChildSystemMenu();
            else if (M.WParam == kShortCut && menu_) {
                // The item's own action decides, then it runs; the menu may
                // be gone afterwards.
                RunShortCut(static_cast<TShortCut>(M.LParam));
            }
            return;
        case WM_SETTINGCHANGE:
            // The platform's menu font may have changed with the settings.
            FreeBarFont();
            UpdateItems(true);
            break;
        case WM_TIMER:
            // Expands the drop-down's hidden items only if the pointer is still over the open item
            // when the timer fires.
            if (M.WParam == kHiddenTimer) {
                KillTimer(TWinControl::Handle(), kHiddenTimer);
                POINT pt;
                GetCursorPos(&pt);
                ::ScreenToClient(TWinControl::Handle(), &pt);
                if (mode_ == 2 && open_ >= 0 && popup_ && popup_->IsFormOpen() && ItemAt(pt.x, pt.y) == open_)
                    popup_->Window()->Expand();
                return;
            }
            break;
        case LFM_ACTIVATION:
            // A deactivation that leaves the form inactive closes the menus. A repaint is posted
            // either way, so Paint's FormActive check greys or restores the captions.
            if (!M.WParam && mode_ != 0 && !FormActive()) {
                CloseActiveMenus(false);
                ExitMenuMode();
            }
            PostMessage(TWinControl::Handle(), LFM_MENUCHANGED, lfmRepaint, 0);
            return;
        case WM_LBUTTONDBLCLK:
            // A double click on the document's icon closes the document.
            if (TCustomForm* child = MaximizedChild();
                child && IsSystemItem(ItemAt(static_cast<short>(LOWORD(M.LParam)), static_cast<short>(HIWORD(M.LParam))))) {
                CloseActiveMenus(true);
                PostMessage(child->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
                return;
            }
            break;
        case WM_MOUSELEAVE:
            // Ends hot tracking when the pointer leaves the bar.
            last_mouse_ = {-100, -100};
            if (mode_ == 1) {
                mode_ = 0;
                Select(-1);
            }
            return;
        default: break;
    }
    TCustomControl::WndProc(M);
}

}  // namespace bramble
