/*
 * Shows shell folders below a chosen root as a tree, keeping on each node a TFolderItemData with
 * its parent folder, relative and absolute item lists and attributes, and reading a node's
 * children only when it expands or must show a "+". Selecting a node hands it to a linked
 * TSystemListView and starts a TFileChangeThread on that folder. The thread's end is posted back
 * to the tree's window tagged with a generation number, so FolderChanged runs only for the current
 * watch and then rereads, rewatches or falls back to the parent. SetDirectory turns a path into an
 * item list, and SelectPidl walks down from the root one item at a time, reading and expanding
 * nodes on the way. Changing the root, the files flag or the hidden flag rebuilds the whole tree
 * through Build.
 */
#include "app/widgets/systree.h"

#include <algorithm>
#include <vector>

#include <shellapi.h>

#include <cstring>

#include "app/widgets/itemprop.h"
#include "app/widgets/texts.h"
#include "app/widgets/syslist.h"
#include "ui/forms.h"

namespace bramble {

namespace {

// Posted to the tree's own window when its watched folder changed; WParam
// is the watch's generation, so a report of an abandoned watch is ignored.
constexpr UINT WM_FOLDERCHANGED = WM_APP + 0x6A01;

// Shown when a node exists but carries no folder data (see DataOrReport).
void ReportNoData() {
    Application->MessageBox(WidgetText(SCouldNotGetFolderData).c_str(), Application->Title(), MB_OK | MB_ICONERROR);
}

// The shell's order: the code part of CompareIDs' answer, signed 16 bits.
// Its low byte alone would turn a code of 256 into "equal" and one of 128
// into "before": the platform gives the order as a signed 16-bit code.
int ShellOrder(IShellFolder* Folder, LPARAM Column, LPCITEMIDLIST A, LPCITEMIDLIST B) {
    const HRESULT hr = Folder->CompareIDs(Column, A, B);
    // A failed comparison answers 0, the same as for equal items.
    if (FAILED(hr)) return 0;
    // HRESULT_CODE keeps the low 16 bits; as a short, a code of 0xFFFF gives -1 (before) and 1
    // gives 1 (after).
    return static_cast<short>(HRESULT_CODE(hr));
}

// Critical-error boxes (no disk in A:) stay off while the shell reads.
struct QuietDrives {
    // SetErrorMode returns the mode it replaces, which the destructor puts back when the enclosing
    // scope ends.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
    ~QuietDrives() { SetErrorMode(old); }
};

// A path compared without case and without a trailing "\".
std::string SamePathKey(std::string P) {
    while (P.size() > 1 && P.back() == '\\') P.pop_back();
    // Lowered in place, so "C:\Data\\" becomes "c:\data"; a lone "\" survives the size test of the
    // loop above.
    if (!P.empty()) CharLowerBuffA(P.data(), static_cast<DWORD>(P.size()));
    return P;
}

// Whether a folder on a fixed drive holds a folder. The shell's answer for
// such folders is not always looked up (some report subfolders for every
// folder); removable and network drives are not searched.
bool HoldsFolder(const std::string& Path, bool Hidden, bool& Known) {
    Known = false;
    // A path with no drive letter (a share, or an item with no path) leaves Known false and
    // answers true, so the caller keeps the shell's own answer.
    if (Path.size() < 3 || Path[1] != ':') return true;
    // Only the first three characters, such as "C:\", name the drive whose type is asked for.
    if (GetDriveTypeA(Path.substr(0, 3).c_str()) != DRIVE_FIXED) return true;
    Known = true;
    std::string pattern = Path;
    if (pattern.back() != '\\') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA fd;
    // Limiting the search to directories is only a hint to the file system, so the loop below
    // still tests the directory attribute itself.
    HANDLE h = FindFirstFileExA(pattern.c_str(), FindExInfoStandard, &fd, FindExSearchLimitToDirectories, nullptr, 0);
    // No match at all, or an unreadable folder, answers false with Known already true.
    if (h == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
        if (!Hidden && (fd.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) continue;
        found = true;
    } while (!found && FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

struct HourGlass {
    // Shows the wait cursor for the enclosing scope and restores the previous one on the way out.
    HCURSOR old = SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_WAIT)));
    ~HourGlass() { SetCursor(old); }
};

}  // namespace

int RootFolderCsidl(TRootFolder Root) {
    // Indexed by the TRootFolder value itself, so Root must be one of the enum's 19 values in its
    // declared order; no range check is made.
    static const int table[] = {0, 10, 3, 16, 17, 6, 20, 18, 19, 5, 4, 2, 8, 9, 11, 7, 21, 17, -1};
    return table[Root];
}

// ---- the watch thread ----------------------------------------------------------------------

TFileChangeThread::TFileChangeThread(const std::string& Folder, bool WatchSubtree, unsigned Filter)
    : TThread(true), folder_(Folder), subtree_(WatchSubtree), filter_(Filter) {}

// Terminate first, so once started the loop in Execute sees it after at most one 10 ms wait and
// WaitFor returns; StopWatch relies on this when it drops the thread.
TFileChangeThread::~TFileChangeThread() {
    Terminate();
    Start();  // a thread never started runs to its first test and ends
    WaitFor();
}

// Bit i of Filter picks entry i of the table, so StartWatch's 1u << 1 gives
// FILE_NOTIFY_CHANGE_DIR_NAME alone; bits above 5 are ignored.
DWORD TFileChangeThread::PlatformFilter(unsigned Filter) {
    static const DWORD bits[] = {FILE_NOTIFY_CHANGE_FILE_NAME, FILE_NOTIFY_CHANGE_DIR_NAME,
                                 FILE_NOTIFY_CHANGE_ATTRIBUTES, FILE_NOTIFY_CHANGE_SIZE,
                                 FILE_NOTIFY_CHANGE_LAST_WRITE, FILE_NOTIFY_CHANGE_SECURITY};
    DWORD r = 0;
    for (unsigned i = 0; i < 6; ++i)
        if (Filter & (1u << i)) r |= bits[i];
    return r;
}

// Ends when either handle signals, when a reopened watch fails or when terminated; every end
// except the ones that set no_change_ counts as a change of the folder.
void TFileChangeThread::Execute() {
    HANDLE h = FindFirstChangeNotificationA(folder_.c_str(), subtree_, PlatformFilter(filter_));
    if (h == INVALID_HANDLE_VALUE) {
        // The platform's error code is kept as the thread's return value.
        ReturnValue = static_cast<int>(GetLastError());
        // A folder that went before the watch began has changed; any other
        // failure leaves it unwatched.
        no_change_ = GetFileAttributesA(folder_.c_str()) != INVALID_FILE_ATTRIBUTES;
        return;
    }
    // Removing the watched folder itself is not reported on every system:
    // the removal may wait for this very handle to close. So the parent's
    // list of folders is watched as well, and now and then the handle is
    // let go for a moment to see whether the folder is still there.
    HANDLE handles[2] = {h, INVALID_HANDLE_VALUE};
    DWORD count = 1;
    std::string parent = folder_;
    while (parent.size() > 3 && parent.back() == '\\') parent.pop_back();
    // "C:\Data\Sub\" is trimmed to "C:\Data\Sub", and the cut after the last "\" gives the parent
    // "C:\Data\"; a drive root such as "C:\" is three characters long and gets no parent watch.
    const size_t cut = parent.find_last_of('\\');
    if (parent.size() > 3 && cut != std::string::npos) {
        parent = parent.substr(0, cut + 1);
        // Only folder names in the parent are watched, which covers the watched folder being
        // removed or renamed.
        handles[1] = FindFirstChangeNotificationA(parent.c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
        if (handles[1] != INVALID_HANDLE_VALUE) count = 2;
    }
    for (unsigned round = 1;; ++round) {
        // The short timeout lets Terminate be noticed within about 10 ms.
        const DWORD r = WaitForMultipleObjects(count, handles, FALSE, 10);
        if (Terminated()) {
            no_change_ = true;
            break;
        }
        // Any signal from either handle, or a failed wait, ends the loop and so reports a change.
        if (r != WAIT_TIMEOUT) break;
        // Every 50 rounds, about half a second, the handle is reopened; if the folder has gone the
        // reopen fails and the loop ends as a change.
        if (round % 50 == 0) {
            FindCloseChangeNotification(handles[0]);
            handles[0] = FindFirstChangeNotificationA(folder_.c_str(), subtree_, PlatformFilter(filter_));
            if (handles[0] == INVALID_HANDLE_VALUE) break;
        }
    }
    // A failed reopen leaves handles[0] invalid, so it is closed only when still open.
    if (handles[0] != INVALID_HANDLE_VALUE) FindCloseChangeNotification(handles[0]);
    if (count == 2) FindCloseChangeNotification(handles[1]);
}

// no_change_ is set after Terminate and when the watch could not start on a folder that still
// exists; only other ends reach the base handler.
void TFileChangeThread::DoTerminate() {
    // Stopped or failed: ends without a word.
    if (!no_change_) TThread::DoTerminate();
}

// ---- the tree ------------------------------------------------------------------------------

TSystemTreeView::TSystemTreeView(TComponent* AOwner) : TTreeView(AOwner) {
    // SHGetFileInfoA with SHGFI_SYSICONINDEX returns the system's image list, so node image
    // indexes are the shell's own icon indexes set in AddNode.
    SHFILEINFOA sfi{};
    auto sys = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    images_.SetShareImages(true);
    if (sys) {
        int w = 16, h = 16;
        // The width and height stay 16 unless the system list reports its own icon size.
        ImageList_GetIconSize(sys, &w, &h);
        images_.SetWidth(w);
        images_.SetHeight(h);
        images_.SetHandle(sys);
    }
    SetImages(&images_);
    // A file list already placed on the same owner without a tree of its
    // own follows this one.
    if (AOwner)
        for (int i = 0; i < AOwner->ComponentCount(); ++i)
            if (auto* l = dynamic_cast<TSystemListView*>(AOwner->Components(i)); l && !l->TreeView())
                l->SetTreeView(this);
}

// The watch is stopped before anything else, and the list is unlinked on both sides so it never
// calls back into a freed tree.
TSystemTreeView::~TSystemTreeView() {
    StopWatch();
    if (list_) {
        list_->RemoveFreeNotification(this);
        if (list_->TreeView() == this) list_->SetTreeView(nullptr);
        list_ = nullptr;
    }
    // Every node's data go with it, here where the override still runs.
    Items().Clear();
    SetImages(nullptr);
}

void TSystemTreeView::CreateParams(TCreateParams& P) {
    TTreeView::CreateParams(P);
    // The style is read when the window is created; SetCheckboxes also changes it on a live
    // window.
    if (checkboxes_) P.Style |= TVS_CHECKBOXES;
}

void TSystemTreeView::CreateWnd() {
    TTreeView::CreateWnd();
    // Building only on an empty tree keeps a recreated window from rebuilding; while loading,
    // Loaded builds instead.
    if (Items().Count() == 0 && !ComponentState().contains(csLoading)) Build();
}

void TSystemTreeView::Loaded() {
    TTreeView::Loaded();
    if (HandleAllocated() && Items().Count() == 0) Build();
}

TFolderItemData* TSystemTreeView::DataOf(const TTreeNode* Node) {
    return Node ? static_cast<TFolderItemData*>(Node->Data()) : nullptr;
}

// Reports only when a node is given but has no data; a null node gives null quietly.
TFolderItemData* TSystemTreeView::DataOrReport(TTreeNode* Node) {
    TFolderItemData* d = DataOf(Node);
    if (!d && Node) ReportNoData();
    return d;
}

// Does nothing without a window; otherwise clears every node, gets the desktop again and adds the
// root as the single top node.
void TSystemTreeView::Build() {
    if (!HandleAllocated()) return;
    StopWatch();
    Items().BeginUpdate();
    Items().Clear();
    desktop_.Reset();
    LPITEMIDLIST root = nullptr;
    // A custom root is parsed as a path from the desktop; the other roots come from the special
    // folder number RootFolderCsidl gives.
    if (SUCCEEDED(SHGetDesktopFolder(desktop_.Put())) && desktop_) {
        if (root_folder_ == rfCustom) {
            std::wstring w = Widen(custom_dir_);
            ULONG eaten = 0;
            if (w.empty() || FAILED(desktop_->ParseDisplayName(Handle(), nullptr, w.data(), &eaten, &root, nullptr)))
                root = nullptr;
        } else if (FAILED(SHGetSpecialFolderLocation(Handle(), RootFolderCsidl(root_folder_), &root))) {
            root = nullptr;
        }
    }
    // A root that cannot be found leaves the tree empty.
    if (root) {
        // AddNode takes over both lists, so the root list goes in as the relative one and a copy
        // as the absolute one.
        TTreeNode* n = AddNode(desktop_.Get(), root, PidlClone(root), nullptr);
        if (n && root_folder_ == rfCustom && !custom_caption_.empty()) n->SetText(custom_caption_);
        if (n && expand_root_) n->Expand(false);
    }
    Items().EndUpdate();
    // The pending path is moved out before SetDirectory runs, so it is either used now or stored
    // afresh if SetDirectory has to wait again.
    if (!pending_dir_.empty()) {
        std::string p;
        p.swap(pending_dir_);
        SetDirectory(p);
    }
}

// Takes over Relative and Absolute: they are freed when the item is rejected and otherwise kept in
// the node's data until Delete frees it.
TTreeNode* TSystemTreeView::AddNode(IShellFolder* Folder, LPITEMIDLIST Relative, LPITEMIDLIST Absolute,
                                    TTreeNode* Parent) {
    ULONG attrs = kItemAttributeMask;
    LPCITEMIDLIST rel = Relative;
    // An empty relative list is the desktop, whose attributes are set here rather than asked of a
    // folder.
    if (PidlEmpty(Relative)) {
        // The desktop itself: a folder with folders in it.
        attrs = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR;
    } else if (FAILED(Folder->GetAttributesOf(1, &rel, &attrs))) {
        attrs = 0;
    }
    // With a file-system root only file-system items and their ancestors are kept; the top node,
    // having no Parent, is never rejected.
    if (root_folder_ == rfFileSystem && Parent && !(attrs & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR))) {
        PidlFree(Relative);
        PidlFree(Absolute);
        return nullptr;
    }
    auto* d = new TFolderItemData;
    d->ParentFolder = TComPtr<IShellFolder>(Folder);
    Folder->AddRef();
    d->Relative = Relative;
    d->Absolute = Absolute;
    d->Attributes = attrs;

    std::string name;
    STRRET sr{};
    // Children get their in-folder name, the top node its normal name; an empty answer falls back
    // to the shell's display name for the absolute list.
    if (SUCCEEDED(Folder->GetDisplayNameOf(Relative, Parent ? SHGDN_INFOLDER : SHGDN_NORMAL, &sr)))
        name = StrRetText(sr, Relative);
    SHFILEINFOA sfi{};
    if (name.empty() &&
        SHGetFileInfoA(reinterpret_cast<LPCSTR>(Absolute), 0, &sfi, sizeof sfi, SHGFI_PIDL | SHGFI_DISPLAYNAME))
        name = sfi.szDisplayName;

    TTreeNode* n = Parent ? Items().AddChild(Parent, name) : Items().Add(nullptr, name);
    n->SetData(d);
    int image = -1, open = -1;
    if (SHGetFileInfoA(reinterpret_cast<LPCSTR>(Absolute), 0, &sfi, sizeof sfi,
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON))
        image = sfi.iIcon;
    if (SHGetFileInfoA(reinterpret_cast<LPCSTR>(Absolute), 0, &sfi, sizeof sfi,
                       SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON))
        open = sfi.iIcon;
    n->SetImageIndex(image);
    // The open-folder icon shows while selected, falling back to the closed icon when the shell
    // gives none.
    n->SetSelectedIndex(open >= 0 ? open : image);
    if (attrs & SFGAO_SHARE)
        n->SetOverlayIndex(0);
    else if (attrs & SFGAO_LINK)
        n->SetOverlayIndex(1);

    // Whether it shows a "+" is worked out when the node is first drawn:
    // a folder scrolled out of sight is never searched.
    n->SetChildrenOnDemand(true);
    return n;
}

// Once children were read, the answer is whether any nodes came of it; before that it starts from
// the shell's subfolder attribute.
bool TSystemTreeView::GetHasChildren(TTreeNode* Node) {
    TFolderItemData* d = DataOf(Node);
    if (!d) return false;
    if (d->ChildrenRead) return Node->Count() > 0;
    const ULONG attrs = d->Attributes;
    bool children = (attrs & SFGAO_HASSUBFOLDER) != 0;
    // With files hidden, a file-system folder on a fixed drive is checked by a real directory
    // search, whose answer replaces the shell's only when Known came back true.
    if (children && (attrs & SFGAO_FILESYSTEM) && !show_files_) {
        bool known = false;
        const bool holds = HoldsFolder(PidlPath(d->Absolute), show_hidden_, known);
        if (known) children = holds;
    }
    // With files shown, a folder without subfolders still gets a "+" when enumerating it yields at
    // least one item.
    if (show_files_ && !children && (attrs & SFGAO_FOLDER)) {
        TComPtr<IShellFolder> sub = FolderOf(Node);
        TComPtr<IEnumIDList> e;
        QuietDrives quiet;
        if (sub && sub->EnumObjects(HandleAllocated() ? Handle() : nullptr,
                                    SHCONTF_FOLDERS | SHCONTF_NONFOLDERS |
                                        (show_hidden_ ? SHCONTF_INCLUDEHIDDEN : 0),
                                    e.Put()) == S_OK &&
            e) {
            LPITEMIDLIST one = nullptr;
            ULONG got = 0;
            // One item is enough; it is freed at once whether or not one came.
            if (e->Next(1, &one, &got) == S_OK && got == 1) children = true;
            PidlFree(one);
        }
    }
    return children;
}

TComPtr<IShellFolder> TSystemTreeView::FolderOf(TTreeNode* Node) {
    TComPtr<IShellFolder> r;
    TFolderItemData* d = DataOf(Node);
    if (!d || !d->ParentFolder) return r;
    // The desktop node has no item to bind to, so its own parent folder, the desktop, is returned.
    if (PidlEmpty(d->Relative)) return d->ParentFolder;
    // A failed bind answers a null folder, which callers treat as nothing to read.
    if (FAILED(d->ParentFolder->BindToObject(d->Relative, nullptr, IID_IShellFolder, r.PutVoid()))) r.Reset();
    return r;
}

void TSystemTreeView::ReadChildren(TTreeNode* Node) {
    TFolderItemData* d = DataOrReport(Node);
    // The flag is set before reading, so an empty or failed folder is not enumerated again on each
    // expand; RefreshNode clears it.
    if (!d || d->ChildrenRead) return;
    d->ChildrenRead = true;
    HourGlass busy;
    QuietDrives quiet;
    TComPtr<IShellFolder> folder = FolderOf(Node);
    TComPtr<IEnumIDList> e;
    const SHCONTF flags = SHCONTF_FOLDERS | (show_hidden_ ? SHCONTF_INCLUDEHIDDEN : 0) |
                          (show_files_ ? SHCONTF_NONFOLDERS : 0);
    // An empty or unready drive answers S_FALSE without a list: nothing.
    if (folder && folder->EnumObjects(Handle(), flags, e.Put()) == S_OK && e) {
        Items().BeginUpdate();
        LPITEMIDLIST item = nullptr;
        ULONG got = 0;
        // Each item list goes to AddNode, which owns it from then on, so the local pointer is
        // cleared before the next call.
        while (e->Next(1, &item, &got) == S_OK && got == 1 && item) {
            AddNode(folder.Get(), item, PidlConcat(d->Absolute, item), Node);
            item = nullptr;
        }
        SortNodes(Node);
        Items().EndUpdate();
    }
    // A folder that yielded nothing loses its "+".
    if (Node->Count() == 0) Node->SetHasChildren(false);
}

void TSystemTreeView::SortNodes(TTreeNode* Node) {
    TComPtr<IShellFolder> folder = FolderOf(Node);
    if (!folder) return;
    // Children are ordered by the shell's comparison on column 0; a node without data compares
    // equal.
    Node->CustomSort([&](TTreeNode* a, TTreeNode* b) {
        TFolderItemData* da = DataOf(a);
        TFolderItemData* db = DataOf(b);
        if (!da || !db) return 0;
        return ShellOrder(folder.Get(), 0, da->Relative, db->Relative);
    });
}

void TSystemTreeView::RefreshNode(TTreeNode* Node) {
    TFolderItemData* d = DataOrReport(Node);
    if (!d) return;
    // The expanded state is read before the children go, so the node reopens only if it was open
    // and still has children.
    const bool open = Node->Expanded();
    Items().BeginUpdate();
    // Each deleted child passes through Delete, which frees its data and stops a watch on it.
    Node->DeleteChildren();
    d->ChildrenRead = false;
    ReadChildren(Node);
    if (open && Node->Count() > 0) Node->Expand(false);
    Items().EndUpdate();
}

bool TSystemTreeView::CanExpand(TTreeNode* Node) {
    // Children are read first so the base class sees whether the node has any to show.
    ReadChildren(Node);
    return TTreeView::CanExpand(Node);
}

void TSystemTreeView::Delete(TTreeNode* Node) {
    // The watch is stopped when its node goes, so FolderChanged never reaches a deleted node.
    if (Node == watch_node_) StopWatch();
    TTreeView::Delete(Node);
    delete DataOf(Node);
    Node->SetData(nullptr);
}

std::string TSystemTreeView::Directory() const {
    TFolderItemData* d = DataOf(Selected());
    return d ? PidlPath(d->Absolute) : std::string();
}

void TSystemTreeView::SetDirectory(const std::string& Path) {
    if (ComponentState().contains(csLoading) || !HandleAllocated() || !desktop_) {
        // Without a window, a desktop or while loading, the path waits; Build replays it.
        pending_dir_ = Path;
        return;
    }
    TTreeNode* root = Items().GetFirstNode();
    if (!root || Path.empty()) return;
    if (!root->Expanded()) root->Expand(false);
    std::wstring w = Widen(Path);
    LPITEMIDLIST target = nullptr;
    ULONG eaten = 0;
    QuietDrives quiet;
    // Below other roots the path is parsed from the root folder: with root "C:\Users\Me\Documents"
    // and path "C:\Users\Me\Documents\Letters", "Letters" is parsed there and joined to the root's
    // absolute list.
    if (root_folder_ != rfDesktop && root_folder_ != rfDrives && root_folder_ != rfFileSystem) {
        // Below a special folder the path is taken from that folder on.
        TFolderItemData* rd = DataOf(root);
        const std::string rootPath = rd ? PidlPath(rd->Absolute) : std::string();
        TComPtr<IShellFolder> rf = FolderOf(root);
        // The path must be longer than the root's, so the root's own path falls through to the
        // desktop parse below.
        if (!rootPath.empty() && rf && Path.size() > rootPath.size() &&
            CompareText(Path.substr(0, rootPath.size()), rootPath) == 0) {
            std::string rest = Path.substr(rootPath.size());
            while (!rest.empty() && rest.front() == '\\') rest.erase(0, 1);
            std::wstring wr = Widen(rest);
            LPITEMIDLIST relative = nullptr;
            if (!wr.empty() && SUCCEEDED(rf->ParseDisplayName(Handle(), nullptr, wr.data(), &eaten, &relative,
                                                              nullptr))) {
                target = PidlConcat(rd->Absolute, relative);
                PidlFree(relative);
            }
        }
    }
    // When the root-relative parse gave nothing, the whole path is parsed from the desktop.
    if (!target && FAILED(desktop_->ParseDisplayName(Handle(), nullptr, w.data(), &eaten, &target, nullptr)))
        target = nullptr;
    if (!target) return;
    SelectPidl(target);
    PidlFree(target);
}

void TSystemTreeView::SelectPidl(LPCITEMIDLIST Target) {
    TTreeNode* node = Items().GetFirstNode();
    TFolderItemData* rd = DataOf(node);
    if (!rd) return;
    // The root must be where the target starts.
    const int rootItems = PidlCount(rd->Absolute);
    const int items = PidlCount(Target);
    if (items < rootItems) return;
    if (rootItems > 0) {
        LPITEMIDLIST head = PidlClone(Target);
        // Cut the copy after the root's items.
        auto* p = reinterpret_cast<BYTE*>(head);
        // Steps over the root's items by their byte counts and writes a zero count after them:
        // with a three-item target and a one-item root, head keeps only the first item.
        for (int i = 0; i < rootItems; ++i) p += reinterpret_cast<SHITEMID*>(p)->cb;
        reinterpret_cast<SHITEMID*>(p)->cb = 0;
        const int same = ShellOrder(desktop_.Get(), 0, head, rd->Absolute);
        PidlFree(head);
        if (same != 0) return;
    }
    Items().BeginUpdate();
    // One level per remaining item: read the node's children, find the child matching the next
    // item, then go down to it.
    for (int i = rootItems; i < items && node; ++i) {
        ReadChildren(node);
        TComPtr<IShellFolder> folder = FolderOf(node);
        LPITEMIDLIST one = PidlItem(Target, i);
        TTreeNode* found = nullptr;
        for (int c = 0; folder && c < node->Count() && !found; ++c) {
            TFolderItemData* cd = DataOf(node->Item(c));
            if (cd && ShellOrder(folder.Get(), 0, cd->Relative, one) == 0) found = node->Item(c);
        }
        if (!found) {
            // Some folders order a parsed item apart from the listed one
            // (a drive typed in lower case): the same path is the same item.
            LPITEMIDLIST upto = PidlConcat(DataOf(node)->Absolute, one);
            const std::string want = SamePathKey(PidlPath(upto));
            PidlFree(upto);
            for (int c = 0; !want.empty() && c < node->Count() && !found; ++c) {
                TFolderItemData* cd = DataOf(node->Item(c));
                if (cd && SamePathKey(PidlPath(cd->Absolute)) == want) found = node->Item(c);
            }
        }
        PidlFree(one);
        // Only the nodes on the way are expanded; the last one found is selected, not opened.
        if (found && i + 1 < items) node->Expand(false);
        node = found;
    }
    Items().EndUpdate();
    if (!node) return;
    // The parent is opened so the selected node can be shown.
    if (node->Parent() && !node->Parent()->Expanded()) node->Parent()->Expand(false);
    SetSelected(node);
    node->MakeVisible();
}

void TSystemTreeView::Change(TTreeNode* Node) {
    {
        HourGlass busy;
        ShowInList(Node);
        TFolderItemData* d = DataOf(Node);
        std::string path = d ? PidlPath(d->Absolute) : std::string();
        // A selected file is watched through its folder.
        if (show_files_ && d && !(d->Attributes & SFGAO_FOLDER) && Node->Parent()) {
            TFolderItemData* pd = DataOf(Node->Parent());
            StartWatch(Node->Parent(), pd ? PidlPath(pd->Absolute) : std::string());
        } else {
            StartWatch(Node, path);
        }
    }
    TTreeView::Change(Node);
}

// Raising the generation makes WndProc ignore any report the old thread already posted; dropping
// the thread waits for it to end, and Terminate keeps its end from being reported.
void TSystemTreeView::StopWatch() {
    ++watch_generation_;
    watch_node_ = nullptr;
    if (watch_) {
        watch_->Terminate();
        watch_.reset();
    }
}

void TSystemTreeView::StartWatch(TTreeNode* Node, const std::string& Path) {
    StopWatch();
    // Nothing is watched without a node, a path or a window; the top node of a folder with no path
    // stays unwatched.
    if (!Node || Path.empty() || !HandleAllocated()) return;
    watch_node_ = Node;
    // Watches only subfolder names, in this folder alone, not below it.
    watch_ = std::make_unique<TFileChangeThread>(Path, false, 1u << 1);
    // The report goes to the window, never into this object: by the time
    // it arrives the tree may have moved on or gone.
    HWND h = Handle();
    const WPARAM generation = watch_generation_;
    // The handle and generation are copied into the handler: with generation 7 captured, a
    // StopWatch that raises it to 8 before the post arrives makes the report drop.
    watch_->OnTerminate = [h, generation](TObject*) { PostMessageA(h, WM_FOLDERCHANGED, generation, 0); };
    watch_->Start();
}

std::string TSystemTreeView::WatchedFolder() const { return watch_ ? watch_->Folder() : std::string(); }

void TSystemTreeView::FolderChanged() {
    TTreeNode* node = watch_node_;
    if (!node || !watch_) return;
    // The path is copied before StopWatch, which drops the thread that holds it.
    const std::string path = watch_->Folder();
    StopWatch();
    Items().BeginUpdate();
    const DWORD a = GetFileAttributesA(path.c_str());
    // Still a folder: reread it, show it again in the list and watch it again.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) {
        RefreshNode(node);
        ShowInList(node);
        StartWatch(node, path);
    } else if (a != INVALID_FILE_ATTRIBUTES) {
        std::string parent = path;
        while (!parent.empty() && parent.back() == '\\') parent.pop_back();
        const size_t cut = parent.find_last_of('\\');
        // A path that exists but is no longer a folder moves the watch to its parent:
        // "C:\Data\Sub" gives "C:\Data\"; a node without a parent gets no watch.
        parent = cut == std::string::npos ? std::string() : parent.substr(0, cut + 1);
        StartWatch(node->Parent(), parent);
    } else if (TTreeNode* parent = node->Parent()) {
        RefreshNode(parent);
        parent->Expand(false);
        SetSelected(parent);
        // Selecting what is selected already says nothing: watch it here.
        if (!watch_) Change(parent);
    }
    Items().EndUpdate();
}

void TSystemTreeView::WndProc(TMessage& m) {
    if (m.Msg == WM_FOLDERCHANGED) {
            // Reports whose generation is not the current one come from abandoned watches and are
            // dropped.
            if (m.WParam == watch_generation_) CallGuarded(this, [&] { FolderChanged(); });
        m.Result = 0;
        return;
    }
    TTreeView::WndProc(m);
}

bool TSystemTreeView::CanEdit(TTreeNode* Node) {
    TFolderItemData* d = DataOf(Node);
    // Only items the shell marks as renamable can be edited, and then only if the base class also
    // allows it.
    return d && (d->Attributes & SFGAO_CANRENAME) && TTreeView::CanEdit(Node);
}

void TSystemTreeView::Edit(TTreeNode* Node, std::string& S) {
    TFolderItemData* d = DataOrReport(Node);
    // An unchanged name, or a node without data, keeps the old text and asks nothing of the shell.
    if (!d || S == Node->Text()) {
        S = Node->Text();
        return;
    }
    std::wstring w = Widen(S);
    LPITEMIDLIST renamed = nullptr;
    // A failed or empty rename puts the old text back.
    if (FAILED(d->ParentFolder->SetNameOf(Handle(), d->Relative, w.c_str(), SHGDN_INFOLDER, &renamed)) || !renamed) {
        S = Node->Text();
        return;
    }
    // The shell's new relative list replaces the old one, and the absolute list is rebuilt from
    // the parent's.
    PidlFree(d->Relative);
    d->Relative = renamed;
    TFolderItemData* pd = DataOf(Node->Parent());
    PidlFree(d->Absolute);
    d->Absolute = PidlConcat(pd ? pd->Absolute : nullptr, renamed);
    TTreeView::Edit(Node, S);
    // A renamed selected folder is shown and watched again under its new path.
    if (Node == Selected()) Change(Node);
}

void TSystemTreeView::KeyDown(WORD& Key, TShiftState Shift) {
    // F2 with no modifier keys starts renaming the selected node; setting Key to 0 keeps the base
    // class from handling it too.
    if (Key == VK_F2 && Shift.empty() && Selected() && !IsEditing()) {
        Selected()->EditText();
        Key = 0;
        return;
    }
    TTreeView::KeyDown(Key, Shift);
}

bool TSystemTreeView::ContextClick(TPoint ScreenPos) {
    // Both context methods try the shell's menu on the node under the pointer, selecting that node
    // first.
    if (popup_method_ == pmmContext || popup_method_ == pmmContextUser) {
        POINT c{ScreenPos.X, ScreenPos.Y};
        ::ScreenToClient(Handle(), &c);
        if (TTreeNode* n = GetNodeAt(c.x, c.y)) {
            SetSelected(n);
            if (ShowPopupMenu(n, ScreenPos)) return true;
        }
    }
    // pmmNone and pmmContext never show the control's own popup; pmmContextUser falls back to it
    // when no shell menu was shown.
    if (popup_method_ == pmmNone || popup_method_ == pmmContext) return true;
    return TTreeView::ContextClick(ScreenPos);
}

bool TSystemTreeView::ShowPopupMenu(TTreeNode* Node, TPoint ScreenPos) {
    TFolderItemData* d = DataOrReport(Node);
    // The desktop itself, with an empty relative list, gets no shell menu.
    if (!d || PidlEmpty(d->Relative)) return false;
    LPCITEMIDLIST one = d->Relative;
    return ShowItemContextMenu(d->ParentFolder.Get(), &one, d->Attributes, 1, ScreenPos, Handle());
}

void TSystemTreeView::MouseMove(TShiftState Shift, int X, int Y) {
    if (autoscroll_) ScrollTowardEdge(*this, X, Y);
    TTreeView::MouseMove(Shift, X, Y);
}

void TSystemTreeView::SetListView(TSystemListView* v) {
    if (v == list_) return;
    // The link goes both ways, and FreeNotification lets Notification clear list_ when the list is
    // freed.
    if (list_) list_->RemoveFreeNotification(this);
    list_ = v;
    if (list_) {
        list_->FreeNotification(this);
        if (list_->TreeView() != this) list_->SetTreeView(this);
        ShowInList(Selected());
    }
}

void TSystemTreeView::ShowInList(TTreeNode* Node) {
    // The desktop flag is true only for the top node of a desktop-rooted tree.
    if (list_ && Node) list_->ShowFolder(Node, root_folder_ == rfDesktop && Node == Items().GetFirstNode());
}

void TSystemTreeView::Notification(TComponent* AComponent, TOperation Operation) {
    TTreeView::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == list_) list_ = nullptr;
}

void TSystemTreeView::SetRootFolder(TRootFolder v) {
    if (v == root_folder_) return;
    root_folder_ = v;
    // Every root change rebuilds the whole tree.
    Build();
}

void TSystemTreeView::SetCustomDir(const std::string& v) {
    if (v == custom_dir_) return;
    custom_dir_ = v;
    if (root_folder_ == rfCustom) Build();
}

void TSystemTreeView::SetCustomDirCaption(const std::string& v) {
    custom_caption_ = v;
    // An empty caption leaves the current text alone.
    if (root_folder_ == rfCustom && Items().GetFirstNode() && !v.empty()) Items().GetFirstNode()->SetText(v);
}

void TSystemTreeView::SetShowFiles(bool v) {
    if (v == show_files_) return;
    show_files_ = v;
    // Rebuilt so every node's "+" and children follow the new setting.
    Build();
}

void TSystemTreeView::SetShowHiddenDirs(bool v) {
    if (v == show_hidden_) return;
    show_hidden_ = v;
    Build();
}

void TSystemTreeView::SetCheckboxes(bool v) {
    checkboxes_ = v;
    if (!HandleAllocated()) return;
    const LONG_PTR st = GetWindowLongPtrA(Handle(), GWL_STYLE);
    // The live window's style is changed in place; checkboxes_ also keeps it for a recreated
    // window.
    SetWindowLongPtrA(Handle(), GWL_STYLE, v ? (st | TVS_CHECKBOXES) : (st & ~static_cast<LONG_PTR>(TVS_CHECKBOXES)));
}

}  // namespace bramble
