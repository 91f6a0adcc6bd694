// The list view with its columns and items, declared with the other common controls.
#include "ui/comctrls.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bramble {

// Sets or clears one style bit on the live window, keeping every other bit. The setters for
// multi-select, label editing and selection display use it instead of recreating the window.
static void SetStyleBit(HWND h, DWORD bit, bool on) {
    LONG s = GetWindowLongA(h, GWL_STYLE);
    SetWindowLongA(h, GWL_STYLE, on ? (s | static_cast<LONG>(bit)) : (s & ~static_cast<LONG>(bit)));
}


// ---- columns -----------------------------------------------------------------------------------

static int FmtOf(TAlignment a) {
    // Any alignment other than right or centre maps to left.
    return a == taRightJustify ? LVCFMT_RIGHT : a == taCenter ? LVCFMT_CENTER : LVCFMT_LEFT;
}

// UpdateColumn does nothing while there is no window, so caption_ is also what the column gets
// when the columns are next built.
void TListColumn::SetCaption(const std::string& v) {
    caption_ = v;
    owner_->UpdateColumn(Index());
}

// In report view with a window, the width is read from the control, so a width the user dragged is
// seen. A reply of 0 or less falls back to the stored width_. Every other view always reports
// width_.
int TListColumn::Width() const {
    if (owner_->HandleAllocated() && owner_->view_style_ == vsReport) {
        int w = static_cast<int>(SendMessageA(owner_->Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Index()), 0));
        if (w > 0) return w;
    }
    return width_;
}

void TListColumn::SetWidth(int v) {
    width_ = v;
    owner_->UpdateColumn(Index());
}

void TListColumn::SetAlignment(TAlignment v) {
    alignment_ = v;
    owner_->UpdateColumn(Index());
}

// Linear search by pointer identity over the owner's columns. It gives -1 if this column is not in
// the list, and UpdateColumn ignores a negative index.
int TListColumn::Index() const {
    auto& l = owner_->columns_.columns_;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].get() == this) return static_cast<int>(i);
    return -1;
}

// Every add rebuilds all of the window's columns through UpdateColumns, not just the new one.
TListColumn* TListColumns::Add() {
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(owner_)));
    owner_->UpdateColumns();
    return columns_.back().get();
}

TListColumn* TListColumns::Items(int Index) const {
    // Valid indexes are 0 to Count()-1; anything else throws EListError with the index in the
    // message.
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, Index));
    return columns_[static_cast<size_t>(Index)].get();
}

// Erasing the unique_ptr destroys the column, so pointers to it taken earlier dangle after this
// call. The remaining columns are then rebuilt in the window.
void TListColumns::Delete(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, Index));
    columns_.erase(columns_.begin() + Index);
    owner_->UpdateColumns();
}

void TListColumns::Clear() {
    columns_.clear();
    owner_->UpdateColumns();
}

// ---- items -------------------------------------------------------------------------------------

TListItem::TListItem(TListView* Owner) : owner_(Owner) {
    // When the sub-item strings of a stored item change, each column's text after the caption is
    // sent to the window again. Rows of an owner-data list (virtual_index_ >= 0) are skipped,
    // since their text comes from OnData.
    sub_items_.OnChange = [this](TObject*) {
        if (virtual_index_ < 0)
            for (int s = 1; s <= owner_->columns_.Count(); ++s) Push(s);
    };
}

// Sends one column's text for this item: column 0 is the caption, column s is sub_items_[s-1].
// When the item has too few sub-items the text is empty, e.g. column 3 with two sub-items. Nothing
// is sent for virtual rows, without a window, or when the item is not in the list.
void TListItem::Push(int sub) {
    if (virtual_index_ >= 0 || !owner_->HandleAllocated()) return;
    int i = Index();
    if (i < 0) return;
    std::string t = sub == 0 ? caption_ : (sub - 1 < sub_items_.Count() ? sub_items_.Get(sub - 1) : std::string());
    LVITEMA it{};
    it.iSubItem = sub;
    it.pszText = t.data();
    // The message is sent synchronously, so t only has to live until it returns.
    SendMessageA(owner_->Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}

void TListItem::SetCaption(const std::string& v) {
    caption_ = v;
    Push(0);
}

// Stored items keep image_index_ for when their row is inserted into the window later; a virtual
// row's image comes from OnData instead.
void TListItem::SetImageIndex(int v) {
    image_index_ = v;
    if (virtual_index_ >= 0 || !owner_->HandleAllocated()) return;
    LVITEMA it{};
    it.mask = LVIF_IMAGE;
    it.iItem = Index();
    it.iImage = v;
    SendMessageA(owner_->Handle(), LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
}

// overlay_index_ is 0-based with -1 meaning none, and the control counts overlays from 1. So v =
// -1 gives mask 0 (no overlay), and v = 0 gives overlay image 1.
void TListItem::SetOverlayIndex(int v) {
    overlay_index_ = v;
    if (virtual_index_ >= 0 || !owner_->HandleAllocated()) return;
    const int i = Index();
    if (i < 0) return;  // -1 would set every item's
    LVITEMA it{};
    it.stateMask = LVIS_OVERLAYMASK;
    it.state = INDEXTOOVERLAYMASK(v + 1);
    SendMessageA(owner_->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}

// A virtual row reports the row it was filled for; a stored item is looked up in the owner's list,
// giving -1 once removed.
int TListItem::Index() const {
    if (virtual_index_ >= 0) return virtual_index_;
    return owner_->items_.IndexOf(this);
}

// Selection lives only in the window; without a handle IsSelected reports false.
bool TListItem::Selected() const { return owner_->IsSelected(Index()); }
void TListItem::SetSelected(bool v) { owner_->SetIsSelected(Index(), v); }

bool TListItem::Focused() const {
    if (!owner_->HandleAllocated()) return false;
    return SendMessageA(owner_->Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(Index()), LVIS_FOCUSED) != 0;
}

// Only the focus bit is in stateMask, so the item's selection state is left as it is.
void TListItem::SetFocused(bool v) {
    LVITEMA it{};
    it.stateMask = LVIS_FOCUSED;
    it.state = v ? LVIS_FOCUSED : 0;
    SendMessageA(owner_->Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(Index()), reinterpret_cast<LPARAM>(&it));
}

// PartialOK goes through as lParam: true accepts a row that is only partly scrolled into view.
void TListItem::MakeVisible(bool PartialOK) {
    SendMessageA(owner_->Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index()), PartialOK);
}

// Virtual rows cannot be deleted one by one. For stored items, items_.Delete erases the owning
// pointer, so this object is destroyed inside that call and must not be used afterwards.
void TListItem::Delete() {
    int i = Index();
    if (virtual_index_ < 0 && i >= 0) owner_->items_.Delete(i);
}

TListItems::~TListItems() = default;

// In owner-data mode the count is whatever SetCount last set, not the size of items_.
int TListItems::Count() const {
    return owner_->owner_data_ ? virtual_count_ : static_cast<int>(items_.size());
}

// Negative counts become 0. Owner-data lists only tell the window the new row count. Stored lists
// trim from the end or append blank items, e.g. 5 to 3 deletes index 4 and then index 3. The data
// cache is reset first so later lookups ask OnData again.
void TListItems::SetCount(int v) {
    if (v < 0) v = 0;
    owner_->ResetDataCache();
    if (owner_->owner_data_) {
        virtual_count_ = v;
        if (owner_->HandleAllocated())
            SendMessageA(owner_->Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(v), 0);
        return;
    }
    while (Count() > v) Delete(Count() - 1);
    while (Count() < v) Add();
}

// Appending is inserting at Count(), which Insert accepts as a valid position.
TListItem* TListItems::Add() { return Insert(Count()); }

// Index may equal Count(). The item goes into items_ before the window row is made, because
// InsertItemWindow pushes sub-item text through Push, which needs IndexOf to find the item.
TListItem* TListItems::Insert(int Index) {
    if (owner_->owner_data_) throw EListError("Not allowed on an owner-data list");
    if (Index < 0 || Index > Count()) throw EListError(Format(SListIndexError, Index));
    auto item = std::unique_ptr<TListItem>(new TListItem(owner_));
    TListItem* p = item.get();
    items_.insert(items_.begin() + Index, std::move(item));
    owner_->InsertItemWindow(Index, p);
    return p;
}

// For owner-data lists this returns the single shared DataItem. It describes row Index only until
// a different row is requested.
TListItem* TListItems::Item(int Index) {
    if (owner_->owner_data_) {
        if (Index < 0 || Index >= virtual_count_) throw EListError(Format(SListIndexError, Index));
        return owner_->DataItem(Index);
    }
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, Index));
    return items_[static_cast<size_t>(Index)].get();
}

// The window row goes before the model entry, so the window never holds an lParam pointing at a
// destroyed item.
void TListItems::Delete(int Index) {
    if (owner_->owner_data_) throw EListError("Not allowed on an owner-data list");
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, Index));
    if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), LVM_DELETEITEM, static_cast<WPARAM>(Index), 0);
    items_.erase(items_.begin() + Index);
}

// Clears both modes' state at once: stored items are destroyed, and an owner-data window is told
// it now has 0 rows.
void TListItems::Clear() {
    owner_->ResetDataCache();
    if (owner_->HandleAllocated()) SendMessageA(owner_->Handle(), LVM_DELETEALLITEMS, 0, 0);
    items_.clear();
    virtual_count_ = 0;
    if (owner_->owner_data_ && owner_->HandleAllocated())
        SendMessageA(owner_->Handle(), LVM_SETITEMCOUNT, 0, 0);
}

// Linear search by pointer; -1 when the item is not stored here.
int TListItems::IndexOf(const TListItem* Item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == Item) return static_cast<int>(i);
    return -1;
}

// Nested calls are counted; only the first turns redraw off. If there is no window at that first
// call, redraw is never turned off for this batch.
void TListItems::BeginUpdate() {
    if (update_count_++ == 0 && owner_->HandleAllocated()) SendMessageA(owner_->Handle(), WM_SETREDRAW, FALSE, 0);
}

// An unmatched EndUpdate at count 0 is ignored. The last matching call turns redraw back on and
// invalidates the whole client area, including the background.
void TListItems::EndUpdate() {
    if (update_count_ > 0 && --update_count_ == 0 && owner_->HandleAllocated()) {
        SendMessageA(owner_->Handle(), WM_SETREDRAW, TRUE, 0);
        InvalidateRect(owner_->Handle(), nullptr, TRUE);
    }
}

// ---- TListView ---------------------------------------------------------------------------------

TListView::TListView(TComponent* AOwner) : TWinControl(AOwner), columns_(this), items_(this) {
    // Either image list changing its images makes the view reapply both lists to its window.
    SetControlStyle({csSetCaption, csDoubleClicks});
    SetBounds(0, 0, 250, 150);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    small_link_.OnChange = [this](TObject*) { UpdateImages(); };
    large_link_.OnChange = [this](TObject*) { UpdateImages(); };
}

// Destroying runs before the links are unregistered and the handle is destroyed. Unregistering
// stops the image lists from calling the links after this object is gone.
TListView::~TListView() {
    Destroying();
    if (small_images_) small_images_->UnRegisterChanges(&small_link_);
    if (large_images_) large_images_->UnRegisterChanges(&large_link_);
    DestroyHandle();
}

// view_style_ is used as an index into views, so the table's order must match the values of
// TViewStyle. LVS_SHAREIMAGELISTS keeps the control from destroying image lists owned by the image
// list components.
void TListView::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    CreateSubClass(P, WC_LISTVIEWA);
    static const DWORD views[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
    P.Style |= views[view_style_] | LVS_SHAREIMAGELISTS;
    if (!multi_select_) P.Style |= LVS_SINGLESEL;
    if (!read_only_) P.Style |= LVS_EDITLABELS;
    if (!hide_selection_) P.Style |= LVS_SHOWSELALWAYS;
    if (!show_headers_) P.Style |= LVS_NOCOLUMNHEADER;
    if (owner_data_) P.Style |= LVS_OWNERDATA;
    P.ExStyle |= WS_EX_CLIENTEDGE;
    // Without the redraw class styles, resizing does not repaint the whole window.
    P.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

// The order matters: colours and styles first, then image lists, then columns, then items. Columns
// must exist before the items so that their sub-item text has somewhere to go. An owner-data list
// only gets its row count.
void TListView::CreateWnd() {
    TWinControl::CreateWnd();
    HWND h = Handle();
    SendMessageA(h, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    SendMessageA(h, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    SendMessageA(h, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font().Color())));
    UpdateExStyle();
    UpdateImages();
    UpdateColumns();
    if (owner_data_) {
        SendMessageA(h, LVM_SETITEMCOUNT, static_cast<WPARAM>(items_.virtual_count_), 0);
    } else {
        for (size_t i = 0; i < items_.items_.size(); ++i) InsertItemWindow(static_cast<int>(i), items_.items_[i].get());
    }
}

void TListView::DestroyWnd() {
    // Column widths the user chose survive a new window.
    if (HandleAllocated() && view_style_ == vsReport)
        for (auto& c : columns_.columns_) c->width_ = c->Width();
    TWinControl::DestroyWnd();
}

// The mask names only grid lines and full-row select, so other extended styles on the window are
// left untouched.
void TListView::UpdateExStyle() {
    if (!HandleAllocated()) return;
    DWORD ex = (grid_lines_ ? LVS_EX_GRIDLINES : 0) | (row_select_ ? LVS_EX_FULLROWSELECT : 0);
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT, ex);
}

// A missing list is sent as null, which removes that image list from the window.
void TListView::UpdateImages() {
    if (!HandleAllocated()) return;
    SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(small_images_ ? small_images_->Handle() : nullptr));
    SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_NORMAL,
                 reinterpret_cast<LPARAM>(large_images_ ? large_images_->Handle() : nullptr));
}

// Column 0 is deleted until the control reports failure, then every column is rebuilt from the
// model using its stored width_. Column 0 is always left-aligned whatever alignment_ says. Stored
// items then get their sub-item text pushed again, since deleting columns drops it.
void TListView::UpdateColumns() {
    if (!HandleAllocated()) return;
    HWND h = Handle();
    while (SendMessageA(h, LVM_DELETECOLUMN, 0, 0)) {
    }
    for (int i = 0; i < columns_.Count(); ++i) {
        TListColumn* c = columns_.Items(i);
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        col.fmt = i == 0 ? LVCFMT_LEFT : FmtOf(c->alignment_);
        col.cx = c->width_;
        col.pszText = c->caption_.data();
        col.iSubItem = i;
        SendMessageA(h, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    if (!owner_data_)
        for (auto& it : items_.items_)
            for (int s = 1; s < columns_.Count(); ++s) it->Push(s);
}

// Updates one column in place, without the sub-item binding that UpdateColumns also sets.
void TListView::UpdateColumn(int Index) {
    if (!HandleAllocated() || Index < 0) return;
    TListColumn* c = columns_.Items(Index);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.fmt = Index == 0 ? LVCFMT_LEFT : FmtOf(c->alignment_);
    col.cx = c->width_;
    col.pszText = c->caption_.data();
    SendMessageA(Handle(), LVM_SETCOLUMNA, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&col));
}

// lParam carries the item pointer; AlphaSort and LVN_GETDISPINFO read items back through it. The
// overlay is encoded 1-based as in SetOverlayIndex.
void TListView::InsertItemWindow(int Index, TListItem* Item) {
    if (!HandleAllocated()) return;
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    it.iItem = Index;
    it.pszText = Item->caption_.data();
    it.iImage = Item->image_index_;
    it.stateMask = LVIS_OVERLAYMASK;
    it.state = INDEXTOOVERLAYMASK(Item->overlay_index_ + 1);
    it.lParam = reinterpret_cast<LPARAM>(Item);
    SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    for (int s = 1; s < columns_.Count(); ++s) Item->Push(s);
}

// Owner-data lists share one reusable item. Asking for the cached index returns it without calling
// OnData. Asking for another index clears it and refills it, so DataItem(7) twice calls OnData
// once, and a later DataItem(8) makes the earlier pointer describe row 8.
TListItem* TListView::DataItem(int Index) {
    if (!data_item_) data_item_ = std::unique_ptr<TListItem>(new TListItem(this));
    if (cached_index_ == Index) return data_item_.get();
    TListItem* d = data_item_.get();
    d->virtual_index_ = Index;
    d->caption_.clear();
    d->sub_items_.Clear();
    d->image_index_ = -1;
    d->overlay_index_ = -1;
    d->data_ = nullptr;
    cached_index_ = Index;
    if (OnData) OnData(this, d);
    return d;
}

// On removal of an image list, the matching field is nulled so the view never calls into a
// destroyed list.
void TListView::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == small_images_) small_images_ = nullptr;
    if (AComponent == large_images_) large_images_ = nullptr;
    if ((AComponent == small_images_ || AComponent == large_images_) && !ComponentState().contains(csDestroying))
        UpdateImages();
}

// SwitchImageList moves the change link and the free notification before the window gets the new
// list.
void TListView::SetSmallImages(TCustomImageList* v) {
    if (v == small_images_) return;
    SwitchImageList(this, small_images_, v, small_link_);
    UpdateImages();
}

void TListView::SetLargeImages(TCustomImageList* v) {
    if (v == large_images_) return;
    SwitchImageList(this, large_images_, v, large_link_);
    UpdateImages();
}

// Width() reads the control only in report view, so the live widths are saved into width_ before
// leaving it. Only the LVS_TYPEMASK bits are replaced.
void TListView::SetViewStyle(TViewStyle v) {
    if (v == view_style_) return;
    if (HandleAllocated() && view_style_ == vsReport)
        for (auto& c : columns_.columns_) c->width_ = c->Width();
    view_style_ = v;
    if (HandleAllocated()) {
        static const DWORD views[] = {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT};
        LONG s = GetWindowLongA(Handle(), GWL_STYLE);
        SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>((s & ~LVS_TYPEMASK) | views[v]));
        InvalidateRect(Handle(), nullptr, TRUE);
    }
}

// Items are cleared while the old mode still decides how Clear treats them. The window is then
// recreated, since LVS_OWNERDATA is applied only at creation in CreateParams.
void TListView::SetOwnerData(bool v) {
    if (v == owner_data_) return;
    items_.Clear();
    owner_data_ = v;
    RecreateWnd();
}

void TListView::SetMultiSelect(bool v) {
    if (v == multi_select_) return;
    multi_select_ = v;
    if (HandleAllocated()) SetStyleBit(Handle(), LVS_SINGLESEL, !v);
}

void TListView::SetReadOnly(bool v) {
    if (v == read_only_) return;
    read_only_ = v;
    if (HandleAllocated()) SetStyleBit(Handle(), LVS_EDITLABELS, !v);
}

// UpdateExStyle does nothing without a window; the flag is picked up when CreateWnd calls it.
void TListView::SetRowSelect(bool v) {
    row_select_ = v;
    UpdateExStyle();
}

void TListView::SetGridLines(bool v) {
    grid_lines_ = v;
    UpdateExStyle();
}

void TListView::SetHideSelection(bool v) {
    if (v == hide_selection_) return;
    hide_selection_ = v;
    if (HandleAllocated()) SetStyleBit(Handle(), LVS_SHOWSELALWAYS, !v);
}

// The header style is applied by recreating the window, unlike the style bits changed in place
// above.
void TListView::SetShowColumnHeaders(bool v) {
    if (v == show_headers_) return;
    show_headers_ = v;
    RecreateWnd();
}

// sdPrevious searches upward with LVNI_ABOVE; any other direction uses LVNI_ALL. A StartIndex of
// -1 searches from the first row. The result is -1 when nothing matches or when there is no
// window.
int TListView::GetNextItem(int StartIndex, TSearchDir Direction, TItemStates States) {
    if (!HandleAllocated()) return -1;
    UINT flags = Direction == sdPrevious ? LVNI_ABOVE : LVNI_ALL;
    if (States.contains(isSelected)) flags |= LVNI_SELECTED;
    if (States.contains(isFocused)) flags |= LVNI_FOCUSED;
    if (States.contains(isCut)) flags |= LVNI_CUT;
    if (States.contains(isDropHilited)) flags |= LVNI_DROPHILITED;
    return static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(StartIndex), flags));
}

// The first selected row, found from the top. In owner-data mode this is the shared DataItem.
TListItem* TListView::Selected() {
    int i = GetNextItem(-1, sdNext, {isSelected});
    return i < 0 ? nullptr : items_.Item(i);
}

// Clears every selection, then selects and focuses v. A null v just leaves nothing selected.
void TListView::SetSelected(TListItem* v) {
    ClearSelection();
    if (v) {
        v->SetSelected(true);
        v->SetFocused(true);
    }
}

int TListView::SelCount() {
    if (!HandleAllocated()) return 0;
    return static_cast<int>(SendMessageA(Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
}

int TListView::ItemIndex() { return GetNextItem(-1, sdNext, {isSelected}); }

// An index outside 0 to Count()-1, e.g. -1, only clears the selection.
void TListView::SetItemIndex(int v) {
    ClearSelection();
    if (v >= 0 && v < items_.Count()) {
        SetIsSelected(v, true);
        items_.Item(v)->SetFocused(true);
    }
}

TListItem* TListView::ItemFocused() {
    int i = GetNextItem(-1, sdNext, {isFocused});
    return i < 0 ? nullptr : items_.Item(i);
}

bool TListView::IsSelected(int Index) {
    if (!HandleAllocated() || Index < 0) return false;
    return SendMessageA(Handle(), LVM_GETITEMSTATE, static_cast<WPARAM>(Index), LVIS_SELECTED) != 0;
}

// Only the selected bit is in stateMask, so focus and other states are kept.
void TListView::SetIsSelected(int Index, bool v) {
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED;
    it.state = v ? LVIS_SELECTED : 0;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&it));
}

// Index -1 applies the state to every row at once.
void TListView::SelectAll() {
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED;
    it.state = LVIS_SELECTED;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

void TListView::ClearSelection() {
    if (!HandleAllocated()) return;
    LVITEMA it{};
    it.stateMask = LVIS_SELECTED;
    it.state = 0;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&it));
}

// X and Y are client coordinates. A miss returns -1 from the hit test and gives null here.
TListItem* TListView::GetItemAt(int X, int Y) {
    LVHITTESTINFO hi{};
    hi.pt = {X, Y};
    int i = static_cast<int>(SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi)));
    return i < 0 ? nullptr : items_.Item(i);
}

// The cache is reset first, so owner-data rows in the range are asked of OnData again when they
// repaint.
void TListView::UpdateItems(int FirstIndex, int LastIndex) {
    ResetDataCache();
    if (HandleAllocated()) SendMessageA(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(FirstIndex), LastIndex);
}

namespace {
// Carries the view and a pointer to its OnCompare through the sort message's lParam into
// CompareItems.
struct SortContext {
    TListView* view;
    TLVCompareEvent* compare;
};

// Each LPARAM is an item's lParam, which InsertItemWindow set to the TListItem pointer. Without an
// OnCompare handler, captions are compared with CompareText. 0, the value that ranks a pair as
// equal, is passed to CallGuarded as well.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM ctx) {
    auto* c = reinterpret_cast<SortContext*>(ctx);
    return CallGuarded(c->view, 0, [&] {
        auto* x = reinterpret_cast<TListItem*>(a);
        auto* y = reinterpret_cast<TListItem*>(b);
        int r = 0;
        if (*c->compare)
            (*c->compare)(c->view, x, y, 0, r);
        else
            r = CompareText(x->Caption(), y->Caption());
        return r;
    });
}
}  // namespace

// OnCompare is replaced for the length of the sort and restored whether AlphaSort returns or
// throws. The temporary handler captures Compare and Param by reference, so it is valid only
// during this call.
bool TListView::CustomSort(const std::function<int(TListItem*, TListItem*, LPARAM)>& Compare, LPARAM Param) {
    TLVCompareEvent saved = OnCompare;
    OnCompare = [&](TObject*, TListItem* a, TListItem* b, int, int& r) { r = Compare(a, b, Param); };
    bool ok = false;
    try {
        ok = AlphaSort();
    } catch (...) {
        OnCompare = saved;
        throw;
    }
    OnCompare = saved;
    return ok;
}

// Owner-data lists are not sorted here. Without a window the model is stable-sorted directly. With
// one, the control sorts its rows and the model is rebuilt in the window's order by reading each
// row's lParam back.
bool TListView::AlphaSort() {
    if (owner_data_) return false;
    auto& v = items_.items_;
    if (!HandleAllocated()) {
        std::stable_sort(v.begin(), v.end(), [&](const auto& x, const auto& y) {
            int r = 0;
            if (OnCompare)
                OnCompare(this, x.get(), y.get(), 0, r);
            else
                r = CompareText(x->Caption(), y->Caption());
            return r < 0;
        });
        return true;
    }
    SortContext ctx{this, &OnCompare};
    BOOL ok = static_cast<BOOL>(
        SendMessageA(Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&ctx), reinterpret_cast<LPARAM>(CompareItems)));
    // Bring the model into the window's new order.
    std::vector<std::unique_ptr<TListItem>> sorted;
    sorted.reserve(v.size());
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        LVITEMA it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        auto* p = reinterpret_cast<TListItem*>(it.lParam);
        // Matching is a linear scan per row; moved-from entries are null and get skipped. Any item
        // not found keeps its old relative order at the end.
        for (auto& u : v)
            if (u && u.get() == p) {
                sorted.push_back(std::move(u));
                break;
            }
    }
    for (auto& u : v)
        if (u) sorted.push_back(std::move(u));
    v.swap(sorted);
    return ok != FALSE;
}

void TListView::NotifyHandler(TMessage& m) {
    auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
    switch (hdr->code) {
        // Text is copied with lstrcpynA, cut to cchTextMax characters including the terminator. A
        // sub-item past the item's strings gets empty text. Owner-data rows outside the virtual
        // count are left unanswered.
        case LVN_GETDISPINFOA: {
            auto* di = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
            int i = di->item.iItem;
            TListItem* item = nullptr;
            if (owner_data_) {
                if (i < 0 || i >= items_.virtual_count_) return;
                item = DataItem(i);
            } else {
                item = reinterpret_cast<TListItem*>(di->item.lParam);
                if (!item && i >= 0 && i < items_.Count()) item = items_.items_[static_cast<size_t>(i)].get();
                if (!item) return;
            }
            int sub = di->item.iSubItem;
            if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0) {
                const std::string* t = nullptr;
                std::string tmp;
                if (sub == 0) {
                    t = &item->caption_;
                } else if (sub - 1 < item->sub_items_.Count()) {
                    tmp = item->sub_items_.Get(sub - 1);
                    t = &tmp;
                }
                lstrcpynA(di->item.pszText, t ? t->c_str() : "", di->item.cchTextMax);
            }
            if ((di->item.mask & LVIF_IMAGE) && sub == 0) di->item.iImage = item->image_index_;
            return;
        }
        // The range of rows about to be shown is passed to OnDataHint so a handler can fetch them
        // in one batch.
        case LVN_ODCACHEHINT: {
            auto* ch = reinterpret_cast<NMLVCACHEHINT*>(m.LParam);
            if (OnDataHint && !Silent()) OnDataHint(this, ch->iFrom, ch->iTo);
            return;
        }
        case LVN_ODFINDITEMW:
        case LVN_ODFINDITEMA: {
            // Some systems send the wide form to an ANSI parent: same layout,
            // wide text.
            auto* fi = reinterpret_cast<NMLVFINDITEMA*>(m.LParam);
            bool wide = hdr->code == LVN_ODFINDITEMW;
            int index = -1;
            if (OnDataFind && !Silent()) {
                UINT f = fi->lvfi.flags;
                // The first matching flag decides the kind: data before partial before exact
                // string, and nearest when none is set. A partial search that also has LVFI_STRING
                // therefore counts as partial.
                TItemFind kind = (f & LVFI_PARAM)        ? ifData
                                 : (f & LVFI_PARTIAL)    ? ifPartialString
                                 : (f & LVFI_STRING)     ? ifExactString
                                                         : ifNearest;
                std::string s;
                if (fi->lvfi.psz && wide) {
                    auto* w = reinterpret_cast<const wchar_t*>(fi->lvfi.psz);
                    // n counts the terminator, so n > 1 means non-empty text. For L"ab", n = 3,
                    // and the string is trimmed back to 2 characters after conversion.
                    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
                    if (n > 1) {
                        s.resize(static_cast<size_t>(n));
                        WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
                        s.resize(static_cast<size_t>(n - 1));
                    }
                } else if (fi->lvfi.psz) {
                    s = fi->lvfi.psz;
                }
                // "From the top" comes as -1; handlers get a row they can index.
                int start = fi->iStart < 0 || fi->iStart >= items_.virtual_count_ ? 0 : fi->iStart;
                OnDataFind(this, kind, s, {fi->lvfi.pt.x, fi->lvfi.pt.y}, reinterpret_cast<void*>(fi->lvfi.lParam),
                           start, sdAll, (f & LVFI_WRAP) != 0, index);
                // Anything outside -1 to virtual_count_-1 that a handler returns is reported as
                // not found.
                if (index < -1 || index >= items_.virtual_count_) index = -1;
            }
            m.Result = index;
            return;
        }
        case LVN_COLUMNCLICK: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
            // Clicks on headers beyond the model's columns reach no handler.
            if (OnColumnClick && !Silent() && nm->iSubItem >= 0 && nm->iSubItem < columns_.Count())
                OnColumnClick(this, columns_.Items(nm->iSubItem));
            return;
        }
        // Only state changes are reported. The item is null when the row is outside the model,
        // e.g. -1 for a change to all rows. OnSelectItem fires only when the selected bit itself
        // flips.
        case LVN_ITEMCHANGED: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
            if (Silent() || !(nm->uChanged & LVIF_STATE)) return;
            TListItem* item = nullptr;
            if (nm->iItem >= 0 && nm->iItem < items_.Count()) item = items_.Item(nm->iItem);
            if (OnChange) OnChange(this, item, ctState);
            bool was = nm->uOldState & LVIS_SELECTED, now = nm->uNewState & LVIS_SELECTED;
            if (was != now && OnSelectItem) OnSelectItem(this, item, now);
            return;
        }
        case LVN_BEGINDRAG:
        case LVN_BEGINRDRAG: {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
            // Drags from rows outside the model are ignored; the notification code picks the mouse
            // button.
            if (Silent() || nm->iItem < 0 || nm->iItem >= items_.Count()) return;
            BeginItemDrag(items_.Item(nm->iItem), hdr->code == LVN_BEGINRDRAG ? mbRight : mbLeft);
            return;
        }
        case NM_CUSTOMDRAW:
            // The header's own drawing is not the list's.
            if (hdr->hwndFrom != Handle() || Silent()) return;
            m.Result = CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(m.LParam));
            return;
        case NM_CLICK:
            Click();
            return;
        case NM_DBLCLK:
            DblClick();
            return;
        default:
            break;
    }
}

void TListView::BeginItemDrag(TListItem* Item, TMouseButton Button) {
    if (OnBeginDrag) OnBeginDrag(this, Item, Button);
}

void TListView::SetSortType(TSortType v) {
    if (v == sort_type_) return;
    sort_type_ = v;
    // Choosing any sort type other than stNone sorts at once; setting stNone leaves the current
    // order.
    if (v != stNone) AlphaSort();
}

namespace {
// Compares everything that shapes the font's glyphs, but not its colour.
bool SameFace(const TFont& A, const TFont& B) {
    return A.Name() == B.Name() && A.Height() == B.Height() && A.Style() == B.Style() &&
           A.Charset() == B.Charset() && A.Pitch() == B.Pitch();
}

// Each custom-draw item bit that is set adds its matching flag; bits not in the map are dropped.
TCustomDrawState DrawState(UINT ItemState) {
    static const std::pair<UINT, TCustomDrawStateFlag> map[] = {
        {CDIS_SELECTED, cdsSelected}, {CDIS_GRAYED, cdsGrayed},   {CDIS_DISABLED, cdsDisabled},
        {CDIS_CHECKED, cdsChecked},   {CDIS_FOCUS, cdsFocused},   {CDIS_DEFAULT, cdsDefault},
        {CDIS_HOT, cdsHot},           {CDIS_MARKED, cdsMarked},   {CDIS_INDETERMINATE, cdsIndeterminate}};
    TCustomDrawState st;
    for (const auto& [bit, flag] : map)
        if (ItemState & bit) st.insert(flag);
    return st;
}
}  // namespace

// The shared canvas_ borrows the control's context only while a handler runs. It is detached on
// return and on throw, so it never keeps a context it does not own.
LRESULT TListView::CustomDraw(NMLVCUSTOMDRAW* Draw) {
    NMCUSTOMDRAW& nm = Draw->nmcd;
    // Every handler starts from the list's own look.
    auto reset = [&] {
        if (!SameFace(canvas_.Font(), Font()) || canvas_.Font().Color() != Font().Color())
            canvas_.Font().Assign(Font());
        // The font is reassigned only when it differs, since Assign invalidates the cached font
        // handle.
        canvas_.Brush().SetColor(Color());
    };
    switch (nm.dwDrawStage) {
        case CDDS_PREPAINT: {
            bool defaultDraw = true;
            if (OnCustomDraw) {
                reset();
                canvas_.SetHandle(nm.hdc);
                try {
                    OnCustomDraw(this, TRect{nm.rc.left, nm.rc.top, nm.rc.right, nm.rc.bottom}, defaultDraw);
                } catch (...) {
                    canvas_.SetHandle(nullptr);
                    throw;
                }
                canvas_.SetHandle(nullptr);
            }
            if (!defaultDraw) return CDRF_SKIPDEFAULT;
            // Item-level notices are asked for only when there is a handler to receive them.
            return OnCustomDrawItem ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
        }
        case CDDS_ITEMPREPAINT: {
            const int index = static_cast<int>(nm.dwItemSpec);
            // Rows outside the model, or no item handler, get the control's default drawing.
            if (!OnCustomDrawItem || index < 0 || index >= items_.Count()) return CDRF_DODEFAULT;
            TListItem* item = items_.Item(index);
            reset();
            bool defaultDraw = true;
            canvas_.SetHandle(nm.hdc);
            try {
                OnCustomDrawItem(this, item, DrawState(nm.uItemState), defaultDraw);
            } catch (...) {
                canvas_.SetHandle(nullptr);
                throw;
            }
            canvas_.SetHandle(nullptr);
            if (!defaultDraw) return CDRF_SKIPDEFAULT;
            // Only what the handler changed; the rest (a selected item's
            // highlight above all) stays the control's.
            if (canvas_.Font().Color() != Font().Color()) Draw->clrText = ColorToRGB(canvas_.Font().Color());
            if (canvas_.Brush().Color() != Color()) Draw->clrTextBk = ColorToRGB(canvas_.Brush().Color());
            if (SameFace(canvas_.Font(), Font())) return CDRF_DODEFAULT;
            // The font that was selected before is kept in drawn_font_, and the post-paint notice
            // puts it back.
            drawn_font_ = SelectObject(nm.hdc, canvas_.Font().Handle());
            return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
        }
        case CDDS_ITEMPOSTPAINT:
            // The item's font goes before another item may replace it.
            if (drawn_font_) SelectObject(nm.hdc, drawn_font_);
            drawn_font_ = nullptr;
            return CDRF_DODEFAULT;
        default: return CDRF_DODEFAULT;
    }
}

// CN_NOTIFY is handled here and not passed on. Every other message reaches TWinControl::WndProc
// after the case below.
void TListView::WndProc(TMessage& m) {
    switch (m.Msg) {
        case CN_NOTIFY:
            NotifyHandler(m);
            return;
        case WM_PAINT:
            // Painting starts with an empty data cache, so owner-data rows are filled fresh from
            // OnData.
            ResetDataCache();
            break;
        case CM_COLORCHANGED:
            if (HandleAllocated()) {
                SendMessageA(Handle(), LVM_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
                SendMessageA(Handle(), LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
            }
            break;
        case CM_FONTCHANGED:
            // Only the text colour is pushed here; a new face reaches the control through the base
            // handling.
            if (HandleAllocated())
                SendMessageA(Handle(), LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Font().Color())));
            break;
        default:
            break;
    }
    TWinControl::WndProc(m);
}

}  // namespace bramble
