/*
 * A dock control that holds toolbar windows in rows along one edge of its parent, draws bound
 * lines in a thin non-client border and can tile a background bitmap. ChangeDockList adds bars to
 * dock_list_ or removes them from it, and ToolbarVisibilityChanged keeps visible_list_ as the
 * listed bars that are children of this dock and visible. Almost every state change ends in
 * LayoutBars. LayoutBars hands the bars to tblayout::LayoutDock, writes back each bar's row,
 * position and bounds, reorders both lists and resizes the dock to the resulting thickness.
 * BeginUpdate/EndUpdate and the loading state defer that work through arrange_needed_, and a
 * transparent copy of the background is cached until the picture or a colour changes.
 */
#include "kits/toolbar/dock.h"

#include <algorithm>

#include "kits/toolbar/hooks.h"
#include "kits/toolbar/toolwindow.h"
#include "ui/forms.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace bramble {

// Reads string Id from the string table of the module this code is linked into; a missing or empty
// string comes back as an empty std::string, and longer text is cut to fit the 256-byte buffer.
std::string ToolbarKitMessage(int Id) {
    // The module the kit is linked into holds its string table.
    char buffer[256];
    const int n = LoadStringA(reinterpret_cast<HINSTANCE>(&__ImageBase), static_cast<UINT>(Id), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Accepts child controls but takes no clicks or mouse capture, and is not opaque; it starts
// top-aligned with height 0, so an empty dock takes no room until SetThickness grows it.
TDock97::TDock97(TComponent* AOwner) : TCustomControl(AOwner) {
    TControlStyle s = ControlStyle();
    s.insert(csAcceptsControls);
    s.insert(csNoStdEvents);
    s.erase(csCaptureMouse);
    s.erase(csClickEvents);
    s.erase(csOpaque);
    SetControlStyle(s);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetAlign(alTop);
    SetBounds(0, 0, 100, 0);
    // Any change to the background bitmap drops the transparent cache and repaints through
    // BackgroundChanged.
    background_.OnChange = [this](TObject*) { BackgroundChanged(); };
}

TDock97::~TDock97() {
    // The bars outlive the dock only as floating or freed windows: they
    // must not keep pointing here.
    std::vector<TCustomToolWindow97*> list = dock_list_;
    list.insert(list.end(), visible_list_.begin(), visible_list_.end());
    // Bar children missing from both lists are cleared as well; a bar met twice is harmless
    // because clearing is repeatable.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* t = dynamic_cast<TCustomToolWindow97*>(Controls(i))) list.push_back(t);
    for (TCustomToolWindow97* b : list) {
        if (b->dock_ == this) b->dock_ = nullptr;
        if (b->last_dock_ == this) b->last_dock_ = nullptr;
        if (b->default_dock_ == this) b->default_dock_ = nullptr;
    }
}

std::string TDock97::Version() const { return SkiffbarVersion(); }

void TDock97::SetParent(TWinControl* AParent) {
    // Throws before the base call, so a rejected parent leaves the dock where it was.
    if (dynamic_cast<TCustomToolWindow97*>(AParent) || dynamic_cast<TDock97*>(AParent))
        throw EInvalidOperation(ToolbarKitMessage(SDockInvalidParent));
    TCustomControl::SetParent(AParent);
}

void TDock97::SetPosition(TDockPosition v) {
    if (v == position_) return;
    // Position may only change while the dock has no children.
    if (ControlCount() > 0) throw EInvalidOperation(ToolbarKitMessage(SDockCannotChangePosition));
    position_ = v;
    // Indexed by the enum value, so this order must match TDockPosition's values 0 to 3.
    static const TAlign aligns[] = {alTop, alBottom, alLeft, alRight};
    SetAlign(aligns[v]);
    LayoutBars(false);
}

void TDock97::SetAllowDrag(bool v) {
    if (v == allow_drag_) return;
    allow_drag_ = v;
    // SWP_FRAMECHANGED makes each bar that has a window recalculate and repaint its non-client
    // frame under the new flag.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* t = dynamic_cast<TCustomToolWindow97*>(Controls(i)))
            if (t->HandleAllocated())
                SetWindowPos(t->Handle(), nullptr, 0, 0, 0, 0,
                             SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDock97::SetFixAlign(bool v) {
    if (v == fix_align_) return;
    fix_align_ = v;
    LayoutBars(false);
}

void TDock97::SetLimitToOneRow(bool v) {
    if (v == limit_to_one_row_) return;
    limit_to_one_row_ = v;
    LayoutBars(false);
}

void TDock97::SetBoundLines(TDockBoundLines v) {
    if (v == bound_lines_) return;
    bound_lines_ = v;
    // The bound lines live in the non-client border sized in WM_NCCALCSIZE, so the frame must be
    // recalculated; the client length then changes, hence the relayout.
    if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    LayoutBars(false);
}

void TDock97::SetBackground(TBitmap* v) {
    if (v)
        background_.Assign(*v);
    else
        background_.Clear();
    BackgroundChanged();
}

void TDock97::BackgroundChanged() {
    transparent_cache_.reset();
    InvalidateBackgrounds();
}

void TDock97::SetBackgroundOnToolbars(bool v) {
    if (v == background_on_toolbars_) return;
    background_on_toolbars_ = v;
    InvalidateBackgrounds();
}

void TDock97::SetBackgroundTransparent(bool v) {
    if (v == background_transparent_) return;
    background_transparent_ = v;
    // The cached transparent copy exists only while a background is in use, so nothing else needs
    // rebuilding otherwise.
    if (UsingBackground()) BackgroundChanged();
}

void TDock97::InvalidateBackgrounds() {
    // The dock is redrawn with its frame, and each visible bar with all its child windows.
    if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    for (TCustomToolWindow97* b : visible_list_)
        if (b->HandleAllocated())
            RedrawWindow(b->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// Builds lazily and caches a copy of the background with every pixel of its transparent colour
// replaced by the dock's Color; BackgroundChanged and colour messages discard it.
TBitmap& TDock97::TransparentCache() {
    if (transparent_cache_) return *transparent_cache_;
    const int w = background_.Width(), h = background_.Height();
    auto cache = std::make_unique<TBitmap>(w, h);
    HDC dc = cache->Canvas().Handle();
    HDC src = background_.Canvas().Handle();
    // A mask of the transparent colour: set where the dock's colour shows.
    HDC mdc = CreateCompatibleDC(dc);
    // Monochrome mask: copying colour into it gives 1 where a source pixel equals the source DC's
    // background colour, which is set next to the transparent colour, and 0 elsewhere.
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ oldMask = SelectObject(mdc, mask);
    const COLORREF oldBk = SetBkColor(src, ColorToRGB(background_.TransparentColor()));
    BitBlt(mdc, 0, 0, w, h, src, 0, 0, SRCCOPY);
    SetBkColor(src, oldBk);
    RECT r{0, 0, w, h};
    HBRUSH face = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(dc, &r, face);
    DeleteObject(face);
    // The colour only where the mask is set, then the picture elsewhere.
    SetTextColor(dc, RGB(0, 0, 0));
    // When a mono bitmap is copied onto colour, 0 bits take the text colour (black) and 1 bits the
    // background colour (white), so SRCAND keeps the face colour only on transparent pixels.
    SetBkColor(dc, RGB(255, 255, 255));
    BitBlt(dc, 0, 0, w, h, mdc, 0, 0, SRCAND);
    TBitmap picture(w, h);
    HDC pdc = picture.Canvas().Handle();
    BitBlt(pdc, 0, 0, w, h, src, 0, 0, SRCCOPY);
    // Inverted mapping: the picture survives only where it is not transparent; each half is black
    // where the other has content, so the SRCPAINT OR joins them.
    SetTextColor(pdc, RGB(255, 255, 255));
    SetBkColor(pdc, RGB(0, 0, 0));
    BitBlt(pdc, 0, 0, w, h, mdc, 0, 0, SRCAND);
    BitBlt(dc, 0, 0, w, h, pdc, 0, 0, SRCPAINT);
    SelectObject(mdc, oldMask);
    DeleteObject(mask);
    DeleteDC(mdc);
    // A copy of the palette is used, so the cache does not share the background's palette handle.
    cache->SetPalette(CopyPalette(background_.Palette()));
    transparent_cache_ = std::move(cache);
    return *transparent_cache_;
}

void TDock97::CreateParams(TCreateParams& P) {
    TCustomControl::CreateParams(P);
    // Without these class styles a resize does not repaint the whole window; the relayout and
    // background invalidation handle redrawing.
    P.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TDock97::Resize() {
    // Resize events are held back while loading; Loaded runs the layout once afterwards.
    if (!ComponentState().contains(csLoading)) TCustomControl::Resize();
}

void TDock97::Loaded() {
    TCustomControl::Loaded();
    LayoutBars(false);
}

void TDock97::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    // When a component goes away it is erased from both lists so no dangling pointer remains;
    // ChangeDockList's FreeNotification asks for this call.
    if (Operation != opRemove) return;
    auto drop = [&](std::vector<TCustomToolWindow97*>& l) {
        l.erase(std::remove(l.begin(), l.end(), AComponent), l.end());
    };
    drop(dock_list_);
    drop(visible_list_);
}

bool TDock97::IsVisibleOn(TCustomToolWindow97* Bar) const {
    // At design time hidden bars still count, so they stay on the dock and can be arranged.
    return Bar->Parent() == this && (Bar->Visible() || ComponentState().contains(csDesigning));
}

// Inserting a listed bar or removing an unlisted one changes nothing in dock_list_, but visibility
// is always recomputed, so a removal also drops the bar from visible_list_.
void TDock97::ChangeDockList(bool Insert, TCustomToolWindow97* Bar) {
    auto it = std::find(dock_list_.begin(), dock_list_.end(), Bar);
    if (Insert) {
        if (it == dock_list_.end()) {
            dock_list_.push_back(Bar);
            Bar->FreeNotification(this);
        }
    } else if (it != dock_list_.end()) {
        dock_list_.erase(it);
    }
    ToolbarVisibilityChanged(Bar, false);
}

void TDock97::ToolbarVisibilityChanged(TCustomToolWindow97* Bar, bool ForceRemove) {
    const bool now = !ForceRemove && IsVisibleOn(Bar) &&
                     std::find(dock_list_.begin(), dock_list_.end(), Bar) != dock_list_.end();
    auto it = std::find(visible_list_.begin(), visible_list_.end(), Bar);
    const bool was = it != visible_list_.end();
    // Only a real change relays out and raises OnInsertRemoveBar; a repeated call with the same
    // state fires nothing.
    if (now == was) return;
    if (now)
        visible_list_.push_back(Bar);
    else
        visible_list_.erase(it);
    LayoutBars(false);
    if (OnInsertRemoveBar) OnInsertRemoveBar(this, now, Bar);
}

// Calls nest; a layout asked for meanwhile runs once, with any clip request, when the outermost
// EndUpdate brings the count back to zero.
void TDock97::BeginUpdate() { ++disable_arrange_; }

void TDock97::EndUpdate() {
    // An extra EndUpdate at zero is ignored.
    if (disable_arrange_ > 0 && --disable_arrange_ == 0 && arrange_needed_) LayoutBars(arrange_clip_);
}

// -1 when no bar is listed.
int TDock97::GetHighestRow() const {
    int h = -1;
    for (TCustomToolWindow97* b : dock_list_) h = std::max(h, b->DockRow());
    return h;
}

int TDock97::GetNumberOfToolbarsOnRow(int Row, TCustomToolWindow97* NotIncluding) const {
    int n = 0;
    for (TCustomToolWindow97* b : dock_list_)
        if (b != NotIncluding && b->DockRow() == Row) ++n;
    return n;
}

// Moves bars on Row and beyond one row further out, clamped: with Row 1, rows 0, 1, 2 become 0, 2,
// 3.
void TDock97::InsertRowBefore(int Row) {
    for (TCustomToolWindow97* b : dock_list_)
        if (b->dock_row_ >= Row) b->dock_row_ = tblayout::ClampRow(b->dock_row_ + 1);
}

int TDock97::GetRowSize(int Row, TCustomToolWindow97* DefaultBar) {
    // Falls back to DefaultBar's cross size when Row is out of range or its stored size is 0, and
    // gives 0 when there is no DefaultBar.
    int s = Row >= 0 && Row < static_cast<int>(row_sizes_.size()) ? row_sizes_[static_cast<size_t>(Row)] : 0;
    if (s == 0 && DefaultBar) s = DefaultBar->GetCrossSize(Orientation());
    return s;
}

// Each row gets the largest cross size of its visible bars, at least 8, and empty rows get 0: bars
// of 22 on row 0 and 5 on row 2 give {22, 0, 8}.
void TDock97::RebuildRowSizes() {
    std::vector<int> sizes;
    for (TCustomToolWindow97* b : visible_list_) {
        const size_t row = static_cast<size_t>(tblayout::ClampRow(b->dock_row_));
        if (sizes.size() <= row) sizes.resize(row + 1, 0);
        sizes[row] = std::max({sizes[row], b->GetCrossSize(Orientation()), 8});
    }
    row_sizes_ = sizes;
}

void TDock97::LayoutBars(bool ClipPoses) {
    // The clip request is remembered even when the layout is deferred.
    if (ClipPoses) arrange_clip_ = true;
    if (disable_arrange_ > 0 || ComponentState().contains(csLoading) ||
        ComponentState().contains(csDestroying)) {
        arrange_needed_ = true;
        return;
    }
    // The guard stops re-entry when resizing bars or the dock sends WM_SIZE back here; Lower
    // undoes it and clears the pending flags even if an exception leaves.
    ++disable_arrange_;
    struct Lower {
        TDock97* d;
        ~Lower() {
            --d->disable_arrange_;
            d->arrange_needed_ = false;
            d->arrange_clip_ = false;
        }
    } lower{this};
    if (HandleAllocated())
        SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    const bool vertical = Orientation() == TBarOrientation::Vertical;
    std::vector<tblayout::DockBar> bars;
    for (TCustomToolWindow97* b : dock_list_) {
        tblayout::DockBar d;
        d.row = b->dock_row_;
        d.pos = b->dock_pos_;
        d.length = vertical ? b->Height() : b->Width();
        d.visible = IsVisibleOn(b);
        d.cross = d.visible ? b->GetCrossSize(Orientation()) : 0;
        // The row holds the bar's whole outer thickness less the 4 pixels
        // that every row adds.
        int nw = 0, nh = 0;
        b->NonClientSize(nw, nh);
        // Example: a horizontal bar of cross size 22 with 6 pixels of vertical frame gives 24.
        d.cross += vertical ? nw - 4 : nh - 4;
        d.fullSize = b->FullSize();
        bars.push_back(d);
    }
    const TRect cr = ClientRect();
    const int length = vertical ? cr.Height() : cr.Width();
    tblayout::DockLayout l = tblayout::LayoutDock(bars, length, limit_to_one_row_, arrange_clip_, fix_align_ ? 1 : 0);
    row_sizes_ = l.rowSizes;
    std::vector<TCustomToolWindow97*> sorted;
    for (int i : l.order) sorted.push_back(dock_list_[static_cast<size_t>(i)]);
    // Here bars[i] still lines up with dock_list_[i]; the reordering waits until every row and
    // position is written back.
    for (size_t i = 0; i < bars.size(); ++i) {
        TCustomToolWindow97* b = dock_list_[i];
        b->dock_row_ = bars[i].row;
        b->dock_pos_ = bars[i].pos;
    }
    std::vector<TCustomToolWindow97*> visible;
    // The new visible list follows the layout order but keeps only bars already in visible_list_.
    for (TCustomToolWindow97* b : sorted)
        if (std::find(visible_list_.begin(), visible_list_.end(), b) != visible_list_.end()) visible.push_back(b);
    for (size_t k = 0; k < l.order.size(); ++k) {
        const size_t i = static_cast<size_t>(l.order[k]);
        if (!bars[i].visible) continue;
        TCustomToolWindow97* b = dock_list_[i];
        const tblayout::DockPlace& p = l.places[i];
        // Raised around the call, which goes straight to TCustomControl::SetBounds and skips any
        // override in the bar; vertical docks swap the two axes.
        ++b->updating_bounds_;
        if (vertical)
            b->TCustomControl::SetBounds(p.across, p.along, p.thickness, p.length);
        else
            b->TCustomControl::SetBounds(p.along, p.across, p.length, p.thickness);
        --b->updating_bounds_;
    }
    dock_list_ = sorted;
    visible_list_ = visible;
    SetThickness(l.thickness);
}

// Outer thickness is the client thickness plus one pixel per bound line on that axis; right and
// bottom docks keep their far edge fixed, so a bottom dock at top 300, height 30, shrinking to 26
// moves to top 304.
void TDock97::SetThickness(int ClientThickness) {
    int nw = 0, nh = 0;
    if (bound_lines_.contains(blLeft)) ++nw;
    if (bound_lines_.contains(blRight)) ++nw;
    if (bound_lines_.contains(blTop)) ++nh;
    if (bound_lines_.contains(blBottom)) ++nh;
    if (Orientation() == TBarOrientation::Vertical) {
        const int w = ClientThickness + nw;
        if (w != Width()) SetBounds(Align() == alRight ? Left() + Width() - w : Left(), Top(), w, Height());
    } else {
        const int h = ClientThickness + nh;
        if (h != Height()) SetBounds(Left(), Align() == alBottom ? Top() + Height() - h : Top(), Width(), h);
    }
}

// Tiles the bitmap from Draw's corner in steps of its size, clipped to Clip less Exclude; an empty
// bitmap draws nothing and the DC state is restored afterwards.
void TDock97::DrawBackground(HDC DC, const RECT& Clip, const RECT* Exclude, const RECT& Draw) {
    const int bw = background_.Width(), bh = background_.Height();
    if (bw <= 0 || bh <= 0) return;
    const int saved = SaveDC(DC);
    IntersectClipRect(DC, Clip.left, Clip.top, Clip.right, Clip.bottom);
    if (Exclude) ExcludeClipRect(DC, Exclude->left, Exclude->top, Exclude->right, Exclude->bottom);
    TBitmap& tile = background_transparent_ ? TransparentCache() : background_;
    // On a palette display the tiles' colours come out right only with
    // the bitmap's own palette realised.
    if (HPALETTE pal = tile.Palette()) {
        SelectPalette(DC, pal, TRUE);
        RealizePalette(DC);
    }
    HDC src = tile.Canvas().Handle();
    for (int x = Draw.left; x < Draw.right; x += bw)
        for (int y = Draw.top; y < Draw.bottom; y += bh) BitBlt(DC, x, y, bw, bh, src, 0, 0, SRCCOPY);
    RestoreDC(DC, saved);
}

HPALETTE TDock97::GetPalette() { return UsingBackground() ? background_.Palette() : nullptr; }

void TDock97::Paint() {
    if (!UsingBackground()) return;
    RECT wr{}, cr{};
    GetWindowRect(Handle(), &wr);
    POINT o{0, 0};
    ::ClientToScreen(Handle(), &o);
    GetClientRect(Handle(), &cr);
    // The tiles are anchored at the outer corner, so the pattern runs on
    // under the bound lines and the bars.
    RECT draw{wr.left - o.x, wr.top - o.y, cr.right, cr.bottom};
    DrawBackground(Canvas().Handle(), cr, nullptr, draw);
}

void TDock97::PaintNC(HDC DC) {
    RECT r{};
    GetWindowRect(Handle(), &r);
    OffsetRect(&r, -r.left, -r.top);
    RECT client = r;
    if (bound_lines_.contains(blLeft)) ++client.left;
    if (bound_lines_.contains(blTop)) ++client.top;
    if (bound_lines_.contains(blRight)) --client.right;
    if (bound_lines_.contains(blBottom)) --client.bottom;
    const int saved = SaveDC(DC);
    // Excluding the client area confines the fill and lines to the bound-line strips.
    ExcludeClipRect(DC, client.left, client.top, client.right, client.bottom);
    HBRUSH face = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(DC, &r, face);
    DeleteObject(face);
    // Lines are drawn only while bars are showing: shadow on the top and left, highlight on the
    // bottom and right.
    if (HasVisibleToolbars()) {
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        HGDIOBJ old = SelectObject(DC, shadow);
        if (bound_lines_.contains(blTop)) {
            MoveToEx(DC, 0, 0, nullptr);
            LineTo(DC, r.right, 0);
        }
        if (bound_lines_.contains(blLeft)) {
            MoveToEx(DC, 0, 0, nullptr);
            LineTo(DC, 0, r.bottom);
        }
        SelectObject(DC, light);
        if (bound_lines_.contains(blBottom)) {
            MoveToEx(DC, 0, r.bottom - 1, nullptr);
            LineTo(DC, r.right, r.bottom - 1);
        }
        if (bound_lines_.contains(blRight)) {
            MoveToEx(DC, r.right - 1, 0, nullptr);
            LineTo(DC, r.right - 1, r.bottom);
        }
        SelectObject(DC, old);
        DeleteObject(shadow);
        DeleteObject(light);
    }
    RestoreDC(DC, saved);
}

void TDock97::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<RECT*>(m.LParam);
            // Each bound line takes one pixel from the proposed client rectangle, clamped so it
            // never turns negative.
            if (bound_lines_.contains(blLeft)) ++r->left;
            if (bound_lines_.contains(blTop)) ++r->top;
            if (bound_lines_.contains(blRight)) --r->right;
            if (bound_lines_.contains(blBottom)) --r->bottom;
            if (r->right < r->left) r->right = r->left;
            if (r->bottom < r->top) r->bottom = r->top;
            m.Result = 0;
            return;
        }
        case WM_NCPAINT:
            PaintNonClient(Handle(), reinterpret_cast<HRGN>(m.WParam), [this](HDC dc) { PaintNC(dc); });
            m.Result = 0;
            return;
        case WM_PRINT:
            m.Result = AnswerPrintMessage(Handle(), m.WParam, m.LParam, [this](HWND, HDC dc) { PaintNC(dc); });
            return;
        case WM_PRINTCLIENT:
            AnswerPrintClientMessage(this, m);
            return;
        case WM_SIZE:
            // The base handler runs first so the layout reads the new ClientRect.
            TCustomControl::WndProc(m);
            LayoutBars(false);
            return;
        case WM_MOVE:
            // The bars' tiles are anchored at the dock's corner.
            TCustomControl::WndProc(m);
            if (UsingBackground()) InvalidateBackgrounds();
            return;
        case CM_COLORCHANGED:
        case CM_SYSCOLORCHANGE:
            TCustomControl::WndProc(m);
            // The transparent cache is filled with the dock's colour, so a colour change makes it
            // stale.
            transparent_cache_.reset();
            if (UsingBackground()) InvalidateBackgrounds();
            return;
        default: break;
    }
    TCustomControl::WndProc(m);
}

}  // namespace bramble
