// The document (MDI) parts of the menu bar and the main menu: merging with
// the active document's menu, the maximised document's system icon and
// caption buttons, and its system menu.
#include <algorithm>

#include "kits/menu/menubar.h"
#include "ui/mdi.h"

namespace bramble {

namespace {

// Walks the owner chain from C's owner, not from C itself, and returns the first form it meets; a
// null C or a chain with no form gives null. A bar owned by a panel that a form owns gives that
// form.
TCustomForm* OwnerFormOf(const TComponent* C) {
    for (TComponent* o = C ? C->Owner() : nullptr; o; o = o->Owner())
        if (auto* f = dynamic_cast<TCustomForm*>(o)) return f;
    return nullptr;
}

// True only for an MDI child whose frame currently names it as the active child; a null form, or
// any form that is not an MDI child, gives false.
bool IsActiveDocument(TCustomForm* Form) {
    auto* child = dynamic_cast<TMDIChildForm*>(Form);
    return child && child->Frame() && child->Frame()->ActiveMDIChild() == child;
}

// A form's own icon: the one its form sets, else the one its window was given.
HICON FormIcon(TCustomForm* Form) {
    // The icon set on the form wins; without one, the window is asked for its small icon, then its
    // big one, and a form with no window yet has none to ask.
    if (!Form) return nullptr;
    if (!Form->Icon().Empty()) return Form->Icon().Handle();
    if (!Form->HandleAllocated()) return nullptr;
    HWND h = Form->Handle();
    auto icon = reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_SMALL, 0));
    return icon ? icon : reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_BIG, 0));
}

// The program's icon: its window's, else the one its file carries.
HICON ApplicationIcon() {
    if (Application) {
        auto icon = reinterpret_cast<HICON>(SendMessageA(Application->Handle(), WM_GETICON, ICON_BIG, 0));
        if (icon) return icon;
    }
    // Null when the module carries no icon resource of that name, which lets the caller go on to
    // the system's standard icon.
    return LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
}

// The document's icon at the size of a menu button: the form's, else the
// other form's (its frame), else the program's, else the system's standard
// one. Each is scaled from its best image, not from the 32-pixel one.
void DrawSmallIcon(TCustomForm* Form, TCustomForm* OtherForm, HDC DC, int Size, int Y, int X) {
    HICON icon = FormIcon(Form);
    if (!icon) icon = FormIcon(OtherForm);
    if (!icon) icon = ApplicationIcon();
    if (!icon) icon = LoadIcon(nullptr, IDI_APPLICATION);
    // Copying from the resource picks the image that best fits Size; this fails for icons not
    // loaded from a resource, so the next line falls back to stretching the handle's own image.
    auto small = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, Size, Size, LR_COPYFROMRESOURCE));
    if (!small) small = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, Size, Size, 0));
    DrawIconEx(DC, X, Y, small ? small : icon, Size, Size, 0, nullptr, DI_NORMAL);
    // Only the copy made here is destroyed; the source handle is left alone.
    if (small) DestroyIcon(small);
}

// Indexed by button number (1 minimise, 2 restore, 3 close), so slot 0 is never used;
// kButtonGlyphs below is indexed the same way.
constexpr UINT kButtonCommands[] = {0, SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
constexpr char kButtonGlyphs[] = {0, '0', '2', 'r'};  // Marlett

// Where the system has no "Marlett" (some Wine set-ups), the three glyphs
// are drawn with lines instead of showing as letters.
void DrawPlainGlyph(HDC DC, RECT R, int Button, COLORREF Color) {
    // The glyph is a square of side s, the rectangle's height less 7 but at least 4, centred in R:
    // a 16-pixel-high button gives s = 9.
    int s = std::max<int>(4, (R.bottom - R.top) - 7);
    int x = (R.left + R.right - s) / 2, y = (R.top + R.bottom - s) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, Color);
    HGDIOBJ old = SelectObject(DC, pen);
    auto line = [DC](int x1, int y1, int x2, int y2) {
        MoveToEx(DC, x1, y1, nullptr);
        LineTo(DC, x2, y2);
    };
    // Minimise: two horizontal lines along the square's bottom edge.
    if (Button == 1) {
        line(x, y + s - 1, x + s - 1, y + s - 1);
        line(x, y + s - 2, x + s - 1, y + s - 2);
    } else if (Button == 2) {
        // Restore: two overlapping squares of side b (6 when s is 9); the back one at the top
        // right is drawn hollow, the front one at the bottom left is filled with the button face
        // so it hides the back one's overlap, and each gets a second line under its top edge.
        int b = s * 2 / 3;
        HGDIOBJ brush = SelectObject(DC, GetStockObject(NULL_BRUSH));
        Rectangle(DC, x + s - b, y, x + s, y + b);
        line(x + s - b, y + 1, x + s, y + 1);
        RECT front{x, y + s - b, x + b, y + s};
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(DC, &front, face);
        DeleteObject(face);
        Rectangle(DC, front.left, front.top, front.right, front.bottom);
        line(front.left, front.top + 1, front.right, front.top + 1);
        SelectObject(DC, brush);
    } else {
        // Close: two diagonals, each drawn twice one pixel apart so that the cross is two pixels
        // thick.
        for (int d = 0; d < 2; ++d) {
            line(x + d, y, x + s + d - 1, y + s - 1);
            line(x + s + d - 2, y, x + d - 1, y + s - 1);
        }
    }
    // The previous pen is selected back before this one is deleted, so the DC never holds a
    // deleted pen.
    SelectObject(DC, old);
    DeleteObject(pen);
}

}  // namespace

// ---- the main menu ----------------------------------------------------------------------

TCustomMainMenu2000::~TCustomMainMenu2000() {
    // Leaves the menu this one is merged into, and clears the back-pointer of each document menu
    // merged into this one, so none of them points at this menu once it is gone.
    if (merged_into_) merged_into_->RemoveMergedMenu(this);
    for (TCustomMainMenu2000* m : merge_list_)
        if (m != this && m->merged_into_ == this) m->merged_into_ = nullptr;
}

void TCustomMainMenu2000::Loaded() {
    TMainMenu::Loaded();
    LoadMenuState(this);
    auto* child = dynamic_cast<TMDIChildForm*>(OwnerFormOf(this));
    // Merging happens only for the main menu of an MDI child that has a frame; any other menu
    // stays alone.
    if (!child || child->Menu() != this || !child->Frame()) return;
    // The first bar of the frame that shows a main menu of the kit.
    for (TMenuBarLink* link : MenuBars()) {
        auto* bar = dynamic_cast<TCustomMenuBar2000*>(link);
        auto* main = bar ? dynamic_cast<TCustomMainMenu2000*>(bar->Menu()) : nullptr;
        // The first bar that shows another kit main menu and belongs to the frame, by owner chain
        // or as its working form, takes this menu; later bars are not looked at.
        if (main && main != this && (OwnerFormOf(bar) == child->Frame() || GetWorkingForm(bar) == child->Frame())) {
            main->AddMergedMenu(this);
            return;
        }
    }
}

void TCustomMainMenu2000::AddMergedMenu(TCustomMainMenu2000* Menu) {
    // Null, this menu itself and a menu already in the list are ignored.
    if (!Menu || Menu == this || std::find(merge_list_.begin(), merge_list_.end(), Menu) != merge_list_.end()) return;
    // The list starts with this menu itself, so this menu is always its first entry once anything
    // has been merged.
    if (merge_list_.empty()) merge_list_.push_back(this);
    // A menu is merged into one main menu at a time: it first leaves the one it was in.
    if (Menu->merged_into_) Menu->merged_into_->RemoveMergedMenu(Menu);
    merge_list_.push_back(Menu);
    Menu->merged_into_ = this;
    BuildMergedItems();
    RebuildBars();
}

// Removing the last document leaves this menu alone in the list rather than emptying it.
void TCustomMainMenu2000::RemoveMergedMenu(TCustomMainMenu2000* Menu) {
    auto it = std::find(merge_list_.begin(), merge_list_.end(), Menu);
    if (!Menu || it == merge_list_.end()) return;
    merge_list_.erase(it);
    if (Menu->merged_into_ == this) Menu->merged_into_ = nullptr;
    BuildMergedItems();
    // At once: the items of the menu going away must leave the bars now.
    RebuildBars();
}

// For each group 0 to 255, the menus are tried from the back of the list, so the active document
// comes first, and the first one with any top item of that group gives all of them, in its own
// order. With File (0) and Window (9) on the frame and File (0) and Edit (1) on the document, the
// result is the document's File, Edit, then the frame's Window. Items whose group lies outside 0
// to 255 never appear.
void TCustomMainMenu2000::BuildMergedItems() {
    merged_.clear();
    // Only the active document's menu takes part beside this one: an
    // inactive document's items never show, whatever groups they fill.
    std::vector<TCustomMainMenu2000*> list{this};
    for (TCustomMainMenu2000* m : merge_list_)
        if (m != this && IsActiveDocument(OwnerFormOf(m))) {
            list.push_back(m);
            // At most one document menu joins: the first active one found.
            break;
        }
    for (int group = 0; group <= 255; ++group)
        for (auto m = list.rbegin(); m != list.rend(); ++m) {
            TMenuItem* root = (*m)->Items();
            bool found = false;
            for (int i = 0; i < root->Count(); ++i)
                if (TMenuItem* it = root->Items(i); it->GroupIndex() == group) {
                    // The item's alive token lets GetMergedItem hand out null for an item deleted
                    // after this list was built.
                    merged_.emplace_back(it, it->AliveToken());
                    found = true;
                }
            if (found) break;
        }
}

int TCustomMainMenu2000::GetMergedCount() {
    // Built on demand; a menu whose merge gives no items is rebuilt on every call.
    if (merged_.empty()) BuildMergedItems();
    return static_cast<int>(merged_.size());
}

TMenuItem* TCustomMainMenu2000::GetMergedItem(int Index) {
    if (Index < 0 || Index >= GetMergedCount()) return nullptr;
    auto& [item, alive] = merged_[static_cast<size_t>(Index)];
    // A deleted item still counts in GetMergedCount but comes back as null, so each caller must
    // check.
    return alive.Alive() ? item : nullptr;
}

void TCustomMainMenu2000::RebuildBars() {
    // The loop runs over a copy of MenuBars(), so a change to that list during UpdateItems does
    // not disturb it.
    for (TMenuBarLink* link : std::vector<TMenuBarLink*>(MenuBars()))
        if (auto* bar = dynamic_cast<TCustomMenuBar2000*>(link); bar && bar->Menu() == this) bar->UpdateItems(true);
}

// ---- the bar ----------------------------------------------------------------------------

TCustomForm* TCustomMenuBar2000::OwnerForm() const {
    if (TCustomForm* f = OwnerFormOf(this)) return f;
    return GetWorkingForm(this);
}

TCustomForm* TCustomMenuBar2000::MaximizedChild() const {
    auto* frame = dynamic_cast<TMDIFrameForm*>(OwnerForm());
    if (!frame || !frame->ActiveChildMaximized()) return nullptr;
    return frame->ActiveMDIChild();
}

// The platform's menu-button height less 2, but at least 8: 18 gives 16.
int TCustomMenuBar2000::MenuButtonSize() const { return std::max(8, GetSystemMetrics(SM_CYMENUSIZE) - 2); }

RECT TCustomMenuBar2000::CaptionButtonRect(int Button) const {
    if (Button < 1 || Button > 3 || !MaximizedChild()) return RECT{};
    int bs = MenuButtonSize();
    // The buttons sit at the bottom right, 1 pixel in from the right edge and 2 up from the
    // bottom. With width 500, height 24 and bs 16, close is {483,6,499,22}, restore, after a
    // 2-pixel gap, {465,6,481,22}, and minimise, touching it, {449,6,465,22}.
    RECT r{Width() - 1 - bs, Height() - 2 - bs, Width() - 1, Height() - 2};
    if (Button <= 2) OffsetRect(&r, -(bs + 2), 0);
    if (Button == 1) OffsetRect(&r, -bs, 0);
    // Mirrored: the document's icon holds the right end.
    if (RightToLeft())
        r = RECT{Width() - r.right, r.top, Width() - r.left, r.bottom};
    return r;
}

void TCustomMenuBar2000::PlaceRightToLeft(int Width) {
    // First the system icon moves to the end of its row: the other items on that row shift left by
    // its width and the icon goes just after the rightmost of them. With an icon 0–20 and items
    // 20–60 and 60–100, the items become 0–40 and 40–80 and the icon 80–100.
    if (!rects_.empty() && IsSystemItem(0)) {
        RECT& icon = rects_[0].Rect;
        int w = icon.right - icon.left, end = icon.left;
        for (size_t i = 1; i < rects_.size(); ++i)
            if (rects_[i].Rect.top == icon.top) {
                OffsetRect(&rects_[i].Rect, -w, 0);
                end = std::max<int>(end, rects_[i].Rect.right);
            }
        OffsetRect(&icon, end - icon.left, 0);
    }
    // Then each run of consecutive items sharing a top edge is one row, shifted so that its
    // rightmost edge meets Width: with Width 300, the row above moves right by 200.
    for (size_t i = 0; i < rects_.size();) {
        size_t row = i;
        int right = 0;
        for (; i < rects_.size() && rects_[i].Rect.top == rects_[row].Rect.top; ++i)
            right = std::max<int>(right, rects_[i].Rect.right);
        for (size_t j = row; j < i; ++j) OffsetRect(&rects_[j].Rect, Width - right, 0);
    }
}

// 0 when the point is on no button, and always 0 without a maximised document, since every
// rectangle is then empty.
int TCustomMenuBar2000::CaptionButtonAt(int X, int Y) const {
    for (int b = 1; b <= 3; ++b) {
        RECT r = CaptionButtonRect(b);
        if (!IsRectEmpty(&r) && PtInRect(&r, POINT{X, Y})) return b;
    }
    return 0;
}

bool TCustomMenuBar2000::CaptionButtonAvailable(int Button) const {
    TCustomForm* child = MaximizedChild();
    if (!child) return false;
    HWND h = child->Handle();
    LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
    // Restore follows the maximise box; close is read from the document's system menu, where a
    // missing close entry (-1) counts as available.
    if (Button == 1) return (style & WS_MINIMIZEBOX) != 0;
    if (Button == 2) return (style & WS_MAXIMIZEBOX) != 0;
    UINT state = GetMenuState(GetSystemMenu(h, FALSE), SC_CLOSE, MF_BYCOMMAND);
    return state == static_cast<UINT>(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

void TCustomMenuBar2000::PaintMDIParts(HDC DC) {
    TCustomForm* child = MaximizedChild();
    // Drawn only while a maximised document's system item is the bar's first item.
    if (!child || TopCount() == 0 || !IsSystemItem(0)) return;
    int bs = MenuButtonSize();
    RECT sr = TopItemRect(0);
    DrawSmallIcon(child, OwnerForm(), DC, bs, sr.top + 2, sr.left + 3);

    // Asking for the face does not ensure it; the face actually selected is read back, and any
    // other face makes the glyphs be drawn with lines.
    HFONT marlett = CreateFontA(bs - 6, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Marlett");
    HGDIOBJ oldFont = SelectObject(DC, marlett);
    char faceName[LF_FACESIZE] = {};
    GetTextFaceA(DC, LF_FACESIZE, faceName);
    bool haveMarlett = lstrcmpiA(faceName, "Marlett") == 0;
    int oldMode = SetBkMode(DC, TRANSPARENT);
    COLORREF oldColor = GetTextColor(DC);
    HBRUSH face = CreateSolidBrush(ColorToRGB(work_.Colors.Menu));
    for (int b = 1; b <= 3; ++b) {
        RECT r = CaptionButtonRect(b);
        // A button shows pressed only while it is held down and the pointer is still on it; its
        // glyph then moves one pixel down and right.
        bool down = pressed_ == b && pressed_over_ == b;
        FillRect(DC, &r, face);
        DrawEdge(DC, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT);
        RECT g = r;
        if (down) OffsetRect(&g, 1, 1);
        // A single character drawn with count 1, so no terminator is needed after it.
        const char* glyph = &kButtonGlyphs[b];
        constexpr UINT fmt = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
        auto draw = [&](RECT at, int colour) {
            if (haveMarlett) {
                SetTextColor(DC, GetSysColor(colour));
                DrawTextA(DC, glyph, 1, &at, fmt);
            } else {
                DrawPlainGlyph(DC, at, b, GetSysColor(colour));
            }
        };
        if (CaptionButtonAvailable(b)) {
            draw(g, COLOR_BTNTEXT);
        } else {
            // Embossed: a light copy one pixel down-right under the grey.
            RECT l = g;
            OffsetRect(&l, 1, 1);
            draw(l, COLOR_BTNHIGHLIGHT);
            draw(g, COLOR_GRAYTEXT);
        }
    }
    DeleteObject(face);
    SetTextColor(DC, oldColor);
    SetBkMode(DC, oldMode);
    SelectObject(DC, oldFont);
    DeleteObject(marlett);
}

void TCustomMenuBar2000::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    // Only the release of a left-button press that began on a caption button is handled here.
    if (!pressed_ || Button != mbLeft) return;
    int b = pressed_;
    bool over = CaptionButtonAt(X, Y) == b;
    // The pressed state is cleared and capture released before the command goes out; the command
    // is posted, so it runs after this handler returns, and only when the pointer was released on
    // the button first pressed.
    pressed_ = pressed_over_ = 0;
    if (GetCapture() == TWinControl::Handle()) ReleaseCapture();
    Invalidate();
    if (TCustomForm* child = MaximizedChild(); child && over)
        PostMessage(child->Handle(), WM_SYSCOMMAND, kButtonCommands[b], 0);
}

TMenuItem* TCustomMenuBar2000::FillSystemMenu(TCustomForm* Child) {
    // The items are rebuilt from the document's platform system menu on every call, so they follow
    // its current state.
    sys_item_->Clear();
    HWND h = Child->Handle();
    HMENU sys = GetSystemMenu(h, FALSE);
    LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
    bool iconic = IsIconic(h), zoomed = IsZoomed(h);
    int n = sys ? GetMenuItemCount(sys) : 0;
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        MENUITEMINFOA mi{};
        mi.cbSize = sizeof(mi);
        mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mi.dwTypeData = text;
        // One character fewer than the buffer, which leaves room for the terminator.
        mi.cch = sizeof(text) - 1;
        if (!GetMenuItemInfoA(sys, static_cast<UINT>(i), TRUE, &mi)) continue;
        auto* it = new TMenuItem2000(nullptr);
        UINT id = mi.wID;
        if (mi.fType & MFT_SEPARATOR) {
            it->SetCaption("-");
        } else {
            it->SetCaption(text);
            it->SetShortCutList("");  // the entry's own text shows its key
        }
        // The states the platform gives its own system menu when it opens.
        bool enabled = !(mi.fState & (MFS_GRAYED | MFS_DISABLED));
        // The low four bits of the command are masked off before it is compared. For a maximised
        // document, restore is enabled while move, size and maximise are not.
        switch (id & 0xFFF0) {
            case SC_RESTORE: enabled = iconic || zoomed; break;
            case SC_MOVE: enabled = !iconic && !zoomed; break;
            case SC_SIZE: enabled = !iconic && !zoomed && (style & WS_THICKFRAME); break;
            case SC_MINIMIZE: enabled = !iconic && (style & WS_MINIMIZEBOX); break;
            case SC_MAXIMIZE: enabled = !zoomed && (style & WS_MAXIMIZEBOX); break;
            default: break;
        }
        it->SetEnabled(enabled);
        it->OnClick = [h, id](TObject*) {
            // The window is checked again, since it may have been destroyed between filling the
            // menu and the click.
            if (IsWindow(h)) PostMessage(h, WM_SYSCOMMAND, id, 0);
        };
        sys_item_->Add(it);
    }
    return sys_item_.get();
}

void TCustomMenuBar2000::ShowChildSystemMenu() {
    auto* frame = dynamic_cast<TMDIFrameForm*>(OwnerForm());
    TCustomForm* child = frame ? frame->ActiveMDIChild() : nullptr;
    if (!child || !popup_) return;
    // A maximised document's menu drops from the system item on the bar, with its first entry
    // selected; without that item nothing shows.
    if (MaximizedChild()) {
        if (IsSystemItem(0)) {
            Select(0);
            DropDown(0, true);
        }
        return;
    }
    // A document in its own frame: the menu drops from its caption.
    TMenuItem* source = FillSystemMenu(child);
    RECT r;
    GetWindowRect(child->Handle(), &r);
    popup_->Options().Assign(options_);
    popup_->SetStatusBar(StatusBar);
    popup_->StatusBarIndex = StatusBarIndex;
    popup_->OnMenuCommand = OnMenuCommand;
    popup_->OnMenuClose = OnMenuClose;
    popup_->OnCloseQuery = OnCloseQuery;
    popup_->SetPopupComponent(this);
    popup_->SetAttachedItem(source);
    popup_->SelectFirstOnShow = true;
    popup_->UpAnchor = -1;
    // Otherwise the popup carries the bar's options, status bar and events, and opens at the
    // document window's top left, inside its frame and below its caption.
    popup_->Popup(r.left + GetSystemMetrics(SM_CXFRAME),
                  r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION));
}

bool TCustomMenuBar2000::MDIChanged() {
    auto* frame = dynamic_cast<TMDIFrameForm*>(OwnerForm());
    if (!frame) return false;
    TCustomForm* child = frame->ActiveMDIChild();
    HWND h = child ? child->Handle() : nullptr;
    // The merged items are rebuilt whenever the active document's window differs from the one
    // remembered.
    if (h != active_child_)
        if (auto* main = dynamic_cast<TCustomMainMenu2000*>(menu_)) main->BuildMergedItems();
    // Remembered only once no drop-down shows the old document's items.
    if (!(popup_ && popup_->IsFormOpen())) active_child_ = h;
    pending_layout_ = true;
    return true;
}

}  // namespace bramble
