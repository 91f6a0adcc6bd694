/*
 * A list view that shows the contents of the shell folder behind a node of a linked
 * TSystemTreeView. ShowFolder binds that node's folder and picks the columns, ListFolder walks the
 * folder, and AddListItem builds one TFolderItemData per shown item. data_ owns each record, and
 * the item holds only a raw pointer to it. Records are freed one at a time on LVN_DELETEITEM or
 * all together by ReleaseItems. Before the window is destroyed, DestroyWnd unhooks them so
 * CreateWnd can refill. On top of this sit sorting by shell id, context menus, renaming, and
 * double-click navigation through the tree.
 */
#include "app/widgets/syslist.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>

#include "app/widgets/itemprop.h"
#include "app/widgets/texts.h"
#include "ui/forms.h"
#include "ui/registry.h"

namespace bramble {

namespace {

constexpr ULONG kFolderish = 0xA0000000;  // folder or has subfolders

void ReportNoData() {
    Application->MessageBox(WidgetText(SCouldNotGetFolderData).c_str(), Application->Title(), MB_OK | MB_ICONERROR);
}

// Lowercases a copy with the user-locale rules.
std::string Lower(std::string S) {
    if (!S.empty()) CharLowerBuffA(S.data(), static_cast<DWORD>(S.size()));
    return S;
}

// Empty when either half of the time is zero or a conversion fails. Otherwise it gives the local
// date and time in the user's formats, separated by a space.
std::string DateTimeText(const FILETIME& Utc) {
    if (Utc.dwLowDateTime == 0 || Utc.dwHighDateTime == 0) return {};
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&Utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
    char d[64] = {}, t[64] = {};
    GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, d, sizeof d);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, t, sizeof t);
    return std::string(d) + " " + t;
}

}  // namespace

// The default column widths come from the DirectoryCols binary value under the current user. A
// missing, empty or unreadable value keeps the widths_ defaults, and registry errors are
// swallowed.
TSystemListView::TSystemListView(TComponent* AOwner) : TListView(AOwner) {
    SetViewStyle(vsReport);
    SetReadOnly(false);
    AttachSystemImages(small_, large_);
    SetSmallImages(&small_);
    SetLargeImages(&large_);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer") &&
            reg.ValueExists("DirectoryCols")) {
            // Sized by the stored length, then trimmed to the byte count actually read.
            std::string bytes(static_cast<size_t>(reg.GetDataSize("DirectoryCols")), '\0');
            if (!bytes.empty())
                bytes.resize(static_cast<size_t>(
                    reg.ReadBinaryData("DirectoryCols", bytes.data(), static_cast<int>(bytes.size()))));
            ApplyDirectoryCols(bytes, widths_);
        }
    } catch (const ERegistryException&) {
    }
}

// The tree is unlinked only when it still points back at this list.
TSystemListView::~TSystemListView() {
    if (tree_) {
        tree_->RemoveFreeNotification(this);
        if (tree_->ListView() == this) tree_->SetListView(nullptr);
    }
    // All at once: one by one through the delete notifications would
    // search the list for every item.
    for (int i = 0; i < Items().Count(); ++i) Items().Item(i)->SetData(nullptr);
    Items().Clear();
    data_.clear();
    SetSmallImages(nullptr);
    SetLargeImages(nullptr);
}

// Reads at most four little-endian 16-bit words. Example: bytes 64 00 C8 00 give widths 100 and
// 200, and the rest keep their values. A trailing odd byte is ignored.
void TSystemListView::ApplyDirectoryCols(const std::string& Bytes, int (&Widths)[4]) {
    const size_t words = std::min<size_t>(Bytes.size() / 2, 4);
    for (size_t i = 0; i < words; ++i)
        Widths[i] = static_cast<unsigned char>(Bytes[2 * i]) | (static_cast<unsigned char>(Bytes[2 * i + 1]) << 8);
}

// Splits on commas and lowercases without trimming. Example: "TXT, Doc" gives "txt" and " doc"
// (the space is kept). An empty mask gives nothing, "a," gives only "a", and ",a" gives "" and
// "a".
std::vector<std::string> TSystemListView::SplitMask(const std::string& Mask) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < Mask.size()) {
        const size_t comma = Mask.find(',', start);
        const size_t end = comma == std::string::npos ? Mask.size() : comma;
        out.push_back(Lower(Mask.substr(start, end - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// An empty list accepts everything. The extension is what follows the last dot after the last
// backslash or colon, and a path without one is refused. Example: "C:\d.x\file" is refused, while
// "a.TXT" matches "txt".
bool TSystemListView::MaskAccepts(const std::vector<std::string>& Pieces, const std::string& Path) {
    if (Pieces.empty()) return true;
    const size_t dot = Path.find_last_of('.');
    const size_t sep = Path.find_last_of("\\:");
    std::string ext;
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) ext = Lower(Path.substr(dot + 1));
    else return false;
    for (const std::string& p : Pieces)
        if (p == ext) return true;
    return false;
}

// Rounds up: 0 gives "0 KB", 1 and 1024 give "1 KB", 1025 gives "2 KB".
std::string TSystemListView::KiloBytes(uint64_t Size) { return std::to_string((Size + 1023) / 1024) + " KB"; }

TFolderItemData* TSystemListView::DataOf(const TListItem* Item) {
    return Item ? static_cast<TFolderItemData*>(Item->Data()) : nullptr;
}

// Falls back from this window to the parent, then the main form, and returns null when none has a
// window.
HWND TSystemListView::OwnerWindow() {
    if (HandleAllocated()) return Handle();
    if (Parent() && Parent()->HandleAllocated()) return Parent()->Handle();
    if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
        return Application->MainForm()->Handle();
    return nullptr;
}

// Links both ways. The equality check makes a repeated call a no-op, and the tree is told only
// when it does not already point here.
void TSystemListView::SetTreeView(TSystemTreeView* v) {
    if (v == tree_) return;
    if (tree_) tree_->RemoveFreeNotification(this);
    tree_ = v;
    if (tree_) {
        tree_->FreeNotification(this);
        if (tree_->ListView() != this) tree_->SetListView(this);
    }
}

// The node belongs to the tree, so it is forgotten along with the tree.
void TSystemListView::Notification(TComponent* AComponent, TOperation Operation) {
    TListView::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == tree_) {
        tree_ = nullptr;
        node_ = nullptr;
    }
}

// While loading, the columns wait for CreateWnd, which builds them if there are none.
void TSystemListView::SetColumnType(TColumnType v) {
    if (v == column_type_) return;
    column_type_ = v;
    if (!ComponentState().contains(csLoading)) CreateColumns(v);
}

void TSystemListView::SetShowFolders(bool v) {
    if (v == show_folders_) return;
    show_folders_ = v;
    Refill();
}

// Refills even when the mask is unchanged.
void TSystemListView::SetSimpleMask(const std::string& v) {
    if (v != mask_) {
        mask_ = v;
        try {
            pieces_ = SplitMask(v);
        } catch (const std::exception&) {
            pieces_.clear();
            Application->MessageBox(WidgetText(SErrorParsingMask).c_str(), Application->Title(),
                                    MB_OK | MB_ICONERROR);
        }
    }
    Refill();
}

// Widths come from widths_ with the index capped at 3, so any column after the fourth gets the
// fourth's width. For ctUser a handler builds the columns itself; without one the type falls back
// to ctUnknown with a single Name column.
void TSystemListView::CreateColumns(TColumnType Type) {
    struct Col {
        const char* name;
        TAlignment align;
    };
    std::vector<Col> cols;
    switch (Type) {
        case ctFileSystem:
            cols = {{"Name", taLeftJustify}, {"Size", taRightJustify}, {"Type", taLeftJustify},
                    {"Modified", taLeftJustify}};
            break;
        case ctMachine:
            cols = {{"Name", taLeftJustify}, {"Type", taLeftJustify}, {"Total Size", taRightJustify},
                    {"Free Space", taRightJustify}};
            break;
        case ctControlPanel: cols = {{"Name", taLeftJustify}, {"Description", taLeftJustify}}; break;
        case ctPrinters:
            cols = {{"Name", taLeftJustify}, {"Documents", taCenter}, {"Status", taLeftJustify},
                    {"Comment", taLeftJustify}};
            break;
        case ctDUNet:
            cols = {{"Entry name", taLeftJustify}, {"Phone #", taRightJustify}, {"Device name", taLeftJustify}};
            break;
        case ctNetwork: cols = {{"Name", taLeftJustify}, {"Comment", taLeftJustify}}; break;
        case ctUser:
            Columns().Clear();
            if (OnCreateColumns) {
                OnCreateColumns(this);
                return;
            }
            column_type_ = ctUnknown;
            cols = {{"Name", taLeftJustify}};
            break;
        case ctUnknown: cols = {{"Name", taLeftJustify}}; break;
    }
    Columns().Clear();
    for (size_t i = 0; i < cols.size(); ++i) {
        TListColumn* c = Columns().Add();
        c->SetCaption(cols[i].name);
        c->SetWidth(widths_[std::min<size_t>(i, 3)]);
        c->SetAlignment(cols[i].align);
    }
}

void TSystemListView::CreateWnd() {
    TListView::CreateWnd();
    if (ComponentState().contains(csLoading)) return;
    if (Columns().Count() == 0) CreateColumns(column_type_);
    // Fills now if ShowFolder ran before a window existed, or if the window was recreated.
    if (fill_waits_ || recreating_) {
        fill_waits_ = false;
        recreating_ = false;
        Refill();
    }
}

void TSystemListView::DestroyWnd() {
    // The control's delete notifications as the window goes must not free
    // what the items hold: the items outlive the window, and the next
    // window refills them (data_ still owns the data until then).
    if (HandleAllocated()) {
        // Makes CreateWnd refill the items of the new window.
        recreating_ = true;
        for (int i = 0; i < Items().Count(); ++i) Items().Item(i)->SetData(nullptr);
    }
    TListView::DestroyWnd();
}

// The pointers are cleared first so the delete notifications from Clear find nothing to release
// one by one. Then all records are freed at once.
void TSystemListView::ReleaseItems() {
    ClearSelection();
    for (int i = 0; i < Items().Count(); ++i) Items().Item(i)->SetData(nullptr);
    Items().Clear();
    data_.clear();
}

// A linear search of data_ for the record the item held.
void TSystemListView::ReleaseData(TListItem* Item) {
    TFolderItemData* d = DataOf(Item);
    if (!d) return;
    Item->SetData(nullptr);
    auto owned = std::find_if(data_.begin(), data_.end(), [d](const auto& p) { return p.get() == d; });
    if (owned != data_.end()) data_.erase(owned);
}

void TSystemListView::Refill() { ShowFolder(node_, desktop_); }

// A node without data is ignored and the current contents stay. Without a window, the request is
// remembered for CreateWnd. For the desktop, the desktop root is listed whatever the node is.
// Otherwise an empty relative id means the node's folder is its ParentFolder itself, and the
// columns follow whether the node is a filesystem item, unless they are ctUser.
void TSystemListView::ShowFolder(TTreeNode* Node, bool Desktop) {
    TFolderItemData* nd = TSystemTreeView::DataOf(Node);
    if (!nd) return;
    node_ = Node;
    desktop_ = Desktop;
    if (!HandleAllocated()) {
        fill_waits_ = true;
        return;
    }
    Items().BeginUpdate();
    ReleaseItems();
    TComPtr<IShellFolder> folder;
    if (Desktop) {
        SHGetDesktopFolder(folder.Put());
        if (column_type_ != ctUser) SetColumnType(ctFileSystem);
    } else {
        ULONG attrs = SFGAO_FILESYSTEM;
        LPCITEMIDLIST rel = nd->Relative;
        const bool fs = !PidlEmpty(rel) && SUCCEEDED(nd->ParentFolder->GetAttributesOf(1, &rel, &attrs)) &&
                        (attrs & SFGAO_FILESYSTEM);
        if (column_type_ != ctUser) SetColumnType(fs ? ctFileSystem : ctUnknown);
        if (PidlEmpty(rel))
            folder = nd->ParentFolder;
        else if (FAILED(nd->ParentFolder->BindToObject(rel, nullptr, IID_IShellFolder, folder.PutVoid())))
            folder.Reset();
    }
    if (folder) ListFolder(folder.Get(), Node);
    Items().EndUpdate();
    // Sorted after EndUpdate, and only when a sort type is set.
    if (SortType() != stNone) SortItems(nullptr, 0);
}

void TSystemListView::ListFolder(IShellFolder* Folder, TTreeNode* Node) {
    // A wait cursor and suppressed critical-error boxes cover the enumeration; both are restored
    // afterwards.
    const HCURSOR old = ::SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    TComPtr<IEnumIDList> e;
    const SHCONTF flags = SHCONTF_NONFOLDERS | (show_hidden_ ? SHCONTF_INCLUDEHIDDEN : 0) |
                          (show_folders_ ? SHCONTF_FOLDERS : 0);
    if (Folder->EnumObjects(OwnerWindow(), flags, e.Put()) == S_OK && e) {
        TFolderItemData* nd = TSystemTreeView::DataOf(Node);
        LPITEMIDLIST item = nullptr;
        ULONG got = 0;
        while (e->Next(1, &item, &got) == S_OK && got == 1 && item) {
            // Each item's absolute id is the node's absolute id joined with the relative one.
            // AddListItem takes ownership of both.
            LPITEMIDLIST abs = nd ? PidlConcat(nd->Absolute, item) : PidlClone(item);
            AddListItem(Folder, abs, item, Node);
            item = nullptr;
        }
    }
    SetErrorMode(oldMode);
    ::SetCursor(old);
}

// Owns both ids: it frees them when it skips the item and otherwise stores them in the new record.
void TSystemListView::AddListItem(IShellFolder* Folder, LPITEMIDLIST Absolute, LPITEMIDLIST Relative,
                                  TTreeNode* Node) {
    STRRET sr{};
    if (FAILED(Folder->GetDisplayNameOf(Relative, SHGDN_NORMAL, &sr))) {
        PidlFree(Absolute);
        PidlFree(Relative);
        return;
    }
    const std::string name = StrRetText(sr, Relative);
    ULONG attrs = kItemAttributeMask;
    LPCITEMIDLIST rel = Relative;
    if (FAILED(Folder->GetAttributesOf(1, &rel, &attrs))) attrs = 0;
    const std::string path = PidlPath(Absolute);
    // The mask filters only non-folders that have a filesystem path.
    if (!pieces_.empty() && !(attrs & SFGAO_FOLDER) && !path.empty() && !MaskAccepts(pieces_, path)) {
        PidlFree(Absolute);
        PidlFree(Relative);
        return;
    }
    auto d = std::make_unique<TFolderItemData>();
    Folder->AddRef();
    d->ParentFolder = TComPtr<IShellFolder>(Folder);
    d->Relative = Relative;
    d->Absolute = Absolute;
    d->Attributes = attrs;
    // The item gets the raw pointer, while data_ keeps ownership.
    TListItem* it = Items().Add();
    it->SetData(d.get());
    data_.push_back(std::move(d));
    SHFILEINFOA sfi{};
    it->SetImageIndex(SHGetFileInfoA(reinterpret_cast<LPCSTR>(Absolute), 0, &sfi, sizeof sfi,
                                     SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON)
                          ? sfi.iIcon
                          : -1);
    // The system image list's overlays: 0 the share's hand, 1 the link's arrow.
    if (attrs & SFGAO_SHARE) it->SetOverlayIndex(0);
    // A link below the top level takes the last part of its path as its caption, not its display
    // name.
    if ((attrs & SFGAO_LINK) && Node && Node->Parent()) {
        it->SetOverlayIndex(1);
        const std::string p = ItemPath(it);
        const size_t cut = p.find_last_of("\\:");
        it->SetCaption(cut == std::string::npos ? p : p.substr(cut + 1));
    } else {
        it->SetCaption(name);
    }
    // A handler replaces the default sub-items entirely.
    if (OnAddListItem) {
        OnAddListItem(this, it);
        return;
    }
    if (path.empty()) return;
    // A removable drive's root is neither opened nor searched.
    const bool root = path.size() < 4 && path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    const bool quiet = root && (attrs & SFGAO_REMOVABLE);
    std::string size, type, modified;
    if (!quiet) {
        // Opened with no access rights, only to read the size. A directory cannot be opened this
        // way, so it gets no size.
        HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            LARGE_INTEGER n{};
            if (GetFileSizeEx(h, &n)) size = KiloBytes(static_cast<uint64_t>(n.QuadPart));
            CloseHandle(h);
        }
    }
    // The type name is looked up even for a quiet drive root.
    if (SHGetFileInfoA(path.c_str(), 0, &sfi, sizeof sfi, SHGFI_TYPENAME)) type = sfi.szTypeName;
    if (!quiet) {
        WIN32_FIND_DATAA fd{};
        HANDLE f = FindFirstFileA(path.c_str(), &fd);
        if (f != INVALID_HANDLE_VALUE) {
            FindClose(f);
            modified = DateTimeText(fd.ftLastWriteTime);
        }
    }
    // Added in the order of the filesystem columns: size, type, modified.
    it->SubItems().Add(size);
    it->SubItems().Add(type);
    it->SubItems().Add(modified);
}

// Folders get a trailing backslash. Items outside the file system give an empty path.
std::string TSystemListView::ItemPath(TListItem* Item) const {
    TFolderItemData* d = DataOf(Item);
    if (!d) return {};
    std::string p = PidlPath(d->Absolute);
    if (!p.empty() && (d->Attributes & SFGAO_FOLDER)) p += "\\";
    return p;
}

// The low 16 bits of Param pick the column passed to CompareIDs, and any high bits reverse the
// result. Folder-like items come before others. Missing data compares equal. Example: Param
// 0xFFFF0001 sorts by column 1 in reverse.
int TSystemListView::DefaultCompare(TListItem* A, TListItem* B, LPARAM Param) {
    int r;
    TFolderItemData* da = DataOf(A);
    TFolderItemData* db = DataOf(B);
    if (A == B) r = 0;
    else if (!A) r = -1;
    else if (!B) r = 1;
    else if (!da) r = 0;
    else if (db && (da->Attributes & kFolderish) && !(db->Attributes & kFolderish)) r = -1;
    else if (db && !(da->Attributes & kFolderish) && (db->Attributes & kFolderish)) r = 1;
    else if (!db) r = 0;
    else {
        const HRESULT hr = da->ParentFolder->CompareIDs(Param & 0xFFFF, da->Relative, db->Relative);
        // The result's code holds the order as a signed 16-bit value.
        r = FAILED(hr) ? 0 : static_cast<short>(HRESULT_CODE(hr));
    }
    if ((static_cast<ULONG_PTR>(Param) >> 16) & 0xFFFF) r = -r;
    return r;
}

bool TSystemListView::SortItems(const TSLVCompare& Compare, LPARAM Param) {
    if (!HandleAllocated()) return false;
    return CustomSort(Compare ? Compare : TSLVCompare(DefaultCompare), Param);
}

bool TSystemListView::ShowItemMenu(TListItem* Item, TPoint ScreenPos) {
    TFolderItemData* d = DataOf(Item);
    if (!d) {
        ReportNoData();
        return false;
    }
    // Without a relative id there is nothing to show a menu for.
    if (!d->Relative) return false;
    LPCITEMIDLIST one = d->Relative;
    return ShowItemContextMenu(d->ParentFolder.Get(), &one, d->Attributes, 1, ScreenPos, OwnerWindow());
}

// One menu for every selected item that has data, in the first item's folder and with the first
// item's attributes.
bool TSystemListView::ShowSelectionMenu(TPoint ScreenPos) {
    std::vector<TListItem*> sel;
    for (int i = 0; i < Items().Count(); ++i)
        if (IsSelected(i)) sel.push_back(Items().Item(i));
    if (sel.empty()) return false;
    TFolderItemData* first = DataOf(sel.front());
    if (!first) {
        ReportNoData();
        return false;
    }
    if (!first->Relative) return false;
    std::vector<LPCITEMIDLIST> lists;
    lists.reserve(sel.size());
    for (TListItem* it : sel)
        if (TFolderItemData* d = DataOf(it); d && d->Relative) lists.push_back(d->Relative);
    return ShowItemContextMenu(first->ParentFolder.Get(), lists.data(), first->Attributes,
                               static_cast<int>(lists.size()), ScreenPos, OwnerWindow());
}

void TSystemListView::DblClick() {
    // A user handler replaces all of the navigation below.
    if (OnDblClick) {
        TListView::DblClick();
        return;
    }
    TListItem* it = Selected();
    if (!it) return;
    TFolderItemData* d = DataOf(it);
    if (!d) {
        ReportNoData();
        return;
    }
    if (!d->Relative) return;
    std::string path = ItemPath(it);
    // A folder-like item moves the tree: by path when it has one, or otherwise by finding, among
    // the expanded children of the tree's selected node, the child whose relative id matches byte
    // for byte.
    if ((d->Attributes & kFolderish) && tree_) {
        if (!path.empty()) {
            // ItemPath appends a backslash even to a root: "C:\" becomes "C:\\", and one of the
            // two is dropped.
            if (path.size() >= 2 && path.compare(path.size() - 2, 2, "\\\\") == 0) path.pop_back();
            tree_->SetDirectory(path);
        } else if (TTreeNode* sel = tree_->Selected()) {
            sel->Expand(false);
            const size_t n = PidlSize(d->Relative);
            for (int i = 0; i < sel->Count(); ++i) {
                TFolderItemData* cd = TSystemTreeView::DataOf(sel->Item(i));
                if (cd && PidlSize(cd->Relative) == n && std::memcmp(cd->Relative, d->Relative, n) == 0) {
                    tree_->SetSelected(sel->Item(i));
                    break;
                }
            }
        }
        return;
    }
    LPCITEMIDLIST one = d->Relative;
    InvokeItemDefaultAction(d->ParentFolder.Get(), &one, d->Attributes, 1, OwnerWindow());
}

void TSystemListView::MouseMove(TShiftState Shift, int X, int Y) {
    if (autoscroll_) ScrollTowardEdge(*this, X, Y);
    TListView::MouseMove(Shift, X, Y);
}

void TSystemListView::WndProc(TMessage& m) {
    // The list's own menu only for the methods that name it; the system
    // passes the request on to the parent otherwise.
    if (m.Msg == WM_CONTEXTMENU && popup_method_ != pmmUser && popup_method_ != pmmContextUser) {
        DefaultHandler(m);
        return;
    }
    if (m.Msg == CN_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
        // Right-clicking a selected item gives a menu for the whole selection. Right-clicking an
        // unselected item selects only that item first. Empty space shows nothing, and Result
        // becomes 1 only when a menu was shown.
        if (hdr->code == NM_RCLICK && (popup_method_ == pmmContext || popup_method_ == pmmContextUser)) {
            POINT p;
            GetCursorPos(&p);
            POINT c = p;
            ::ScreenToClient(Handle(), &c);
            bool shown = false;
            if (TListItem* it = GetItemAt(c.x, c.y)) {
                if (it->Selected()) {
                    shown = ShowSelectionMenu(TPoint{p.x, p.y});
                } else {
                    ClearSelection();
                    it->SetSelected(true);
                    shown = ShowItemMenu(it, TPoint{p.x, p.y});
                }
            }
            TListView::WndProc(m);
            if (shown) m.Result = 1;
            return;
        }
        if (hdr->code == LVN_DELETEITEM) {
            // The control lets an item go: so do its folder data.
            auto* nm = reinterpret_cast<NMLISTVIEW*>(m.LParam);
            if (auto* it = reinterpret_cast<TListItem*>(nm->lParam)) ReleaseData(it);
        }
        if (hdr->code == LVN_BEGINLABELEDITA) {
            // Only what the shell can rename.
            auto* nm = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
            TFolderItemData* d = nm->item.iItem >= 0 && nm->item.iItem < Items().Count()
                                     ? DataOf(Items().Item(nm->item.iItem))
                                     : nullptr;
            // A nonzero result cancels the edit.
            m.Result = d && (d->Attributes & SFGAO_CANRENAME) ? 0 : 1;
            return;
        }
        if (hdr->code == LVN_ENDLABELEDITA) {
            auto* nm = reinterpret_cast<NMLVDISPINFOA*>(m.LParam);
            m.Result = 0;
            // A cancelled edit has no text and changes nothing.
            if (!nm->item.pszText || nm->item.iItem < 0 || nm->item.iItem >= Items().Count()) return;
            TListItem* it = Items().Item(nm->item.iItem);
            TFolderItemData* d = DataOf(it);
            if (!d) return;
            const std::wstring w = Widen(nm->item.pszText);
            LPITEMIDLIST renamed = nullptr;
            if (FAILED(d->ParentFolder->SetNameOf(OwnerWindow(), d->Relative, w.c_str(), 0x20, &renamed)) ||
                !renamed)
                return;
            // Both ids are replaced. The absolute id is rebuilt from the current node unless the
            // desktop is shown.
            PidlFree(d->Relative);
            d->Relative = renamed;
            PidlFree(d->Absolute);
            TFolderItemData* nd = TSystemTreeView::DataOf(node_);
            d->Absolute = nd && !desktop_ ? PidlConcat(nd->Absolute, renamed) : PidlClone(renamed);
            it->SetCaption(nm->item.pszText);
            return;
        }
        if (hdr->code == LVN_COLUMNCLICK) {
            TListView::WndProc(m);
            const int column = reinterpret_cast<NMLISTVIEW*>(m.LParam)->iSubItem;
            // Clicking the same column again flips the order, and another column starts ascending.
            // Example: the second click on column 2 sorts with 0xFFFF0002.
            reversed_ = column == last_column_ ? !reversed_ : false;
            SortItems(nullptr, static_cast<LPARAM>(column | (reversed_ ? 0xFFFF0000u : 0u)));
            last_column_ = column;
            return;
        }
    }
    TListView::WndProc(m);
}

}  // namespace bramble
