/*
 * Two sides of shell file drag and drop. TDragFilesTrg takes over a control's window procedure,
 * catches WM_DROPFILES, stores the dropped names and point, and then calls OnDrop. TDragFilesSrc
 * keeps a sorted list of paths. Its Execute wraps that list in a data object that offers one
 * CF_HDROP block, pairs it with a drop source that defers to the component's QueryContinueDrag,
 * and runs the platform's drag loop. An OnDropping failure is stored during the loop and thrown
 * again after it.
 */
#include "app/widgets/dragdrop.h"
#include "ui/comobj.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>

namespace bramble {

// ---- the target -------------------------------------------------------------------------

TDragFilesTrg::TDragFilesTrg(TComponent* AOwner) : TComponent(AOwner) {}

// Detach gives the control back its own window procedure, so no later message reaches this
// destroyed object.
TDragFilesTrg::~TDragFilesTrg() {
    enabled_ = false;
    Detach();
}

// Undoes SetTarget: the window stops accepting drops, the saved window procedure is restored and
// the free notification is dropped. With no target it does nothing.
void TDragFilesTrg::Detach() {
    if (!target_) return;
    if (target_->HandleAllocated()) DragAcceptFiles(target_->Handle(), FALSE);
    target_->WindowProc = saved_;
    target_->RemoveFreeNotification(this);
    target_ = nullptr;
    saved_ = nullptr;
    accepted_ = nullptr;
}

// Every message of the control then passes through TargetWndProc, which forwards to the saved
// procedure. Without a window yet, accepted_ stays null, and TargetWndProc turns on drops once a
// window handle shows up.
void TDragFilesTrg::SetTarget(TWinControl* v) {
    if (v == target_) return;
    Detach();
    if (!v) return;
    target_ = v;
    v->FreeNotification(this);
    saved_ = v->WindowProc;
    v->WindowProc = [this](TMessage& m) { TargetWndProc(m); };
    if (v->HandleAllocated()) {
        DragAcceptFiles(v->Handle(), enabled_ ? TRUE : FALSE);
        accepted_ = v->Handle();
    }
}

// The flag is also what a recreated window gets later; it takes effect now only when a window
// exists.
void TDragFilesTrg::SetEnabled(bool v) {
    enabled_ = v;
    if (target_ && target_->HandleAllocated()) {
        DragAcceptFiles(target_->Handle(), v ? TRUE : FALSE);
        accepted_ = target_->Handle();
    }
}

void TDragFilesTrg::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == target_) {
        // The control is going: nothing of it is touched any more.
        target_ = nullptr;
        saved_ = nullptr;
        accepted_ = nullptr;
    }
}

// The target is read before forwarding because the forwarded message can clear target_ through
// Notification. Drops are handled here and never forwarded.
void TDragFilesTrg::TargetWndProc(TMessage& Message) {
    TWinControl* t = target_;
    if (Message.Msg == WM_DROPFILES) {
        HandleDrop(reinterpret_cast<HDROP>(Message.WParam));
        Message.Result = 0;
        return;
    }
    // Copied for the same reason: Notification may null saved_ during the call.
    TWndMethod next = saved_;
    // The message may free the control and this component with it.
    TAliveToken alive = AliveToken();
    if (next)
        next(Message);
    else if (t)
        t->WndProc(Message);
    if (!alive.Alive()) return;
    // The control made a new window (a style change recreates it): that one
    // accepts drops as the old one did.
    if (target_ == t && t && t->HandleAllocated() && t->Handle() != accepted_ && Message.Msg != WM_NCDESTROY &&
        Message.Msg != WM_DESTROY && Message.Msg != WM_NCCREATE) {
        accepted_ = t->Handle();
        DragAcceptFiles(accepted_, enabled_ ? TRUE : FALSE);
    }
}

void TDragFilesTrg::HandleDrop(HDROP Drop) {
    files_.clear();
    // The first call returns the number of files; each name then takes two calls, one for its
    // length and one for its text.
    const UINT count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
    POINT p{};
    DragQueryPoint(Drop, &p);
    dropPoint_ = p;
    for (UINT i = 0; i < count; ++i) {
        // Names of any length are read whole.
        const UINT len = DragQueryFileA(Drop, i, nullptr, 0);
        // One extra byte for the terminator. The resize drops it, and drops any shortfall if fewer
        // characters came back.
        std::string name(len + 1, '\0');
        const UINT got = DragQueryFileA(Drop, i, name.data(), len + 1);
        name.resize(std::min(got, len));
        files_.push_back(std::move(name));
    }
    // The drop handle is released before OnDrop, so the handler reads only files_ and dropPoint_.
    DragFinish(Drop);
    if (OnDrop) OnDrop(this);
}

// ---- the data object ----------------------------------------------------------------------

std::string DropFilesBlock(const std::vector<std::string>& Names) {
    // Block layout: the DROPFILES header, whose pFiles points just past it, then ANSI names, each
    // null-terminated, then one more null. Example: {"a","bc"} gives header + "a\0bc\0\0".
    std::string b(sizeof(DROPFILES), '\0');
    DROPFILES df{};
    df.pFiles = sizeof(DROPFILES);
    df.fWide = FALSE;
    std::memcpy(b.data(), &df, sizeof df);
    for (const std::string& n : Names) {
        b += n;
        b += '\0';
    }
    b += '\0';
    return b;
}

namespace {

// The only format offered: a file list in global memory, whole content.
FORMATETC HDropFormat() {
    FORMATETC f{};
    f.cfFormat = CF_HDROP;
    f.ptd = nullptr;
    f.dwAspect = DVASPECT_CONTENT;
    f.lindex = -1;
    f.tymed = TYMED_HGLOBAL;
    return f;
}

// Enumerator over that single format: index_ 0 is before it, 1 or more is past it. Next(3) at
// index 0 returns one entry and S_FALSE because fewer than asked came back. Clone keeps the
// position.
class TMyEnum final : public TComObject<TMyEnum, IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    explicit TMyEnum(ULONG Index) : index_(Index) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG Count, FORMATETC* Formats, ULONG* Fetched) override {
        if (index_ == 0 && Count >= 1 && Formats) {
            index_ = 1;
            Formats[0] = HDropFormat();
            if (Fetched) *Fetched = 1;
            return Count == 1 ? S_OK : S_FALSE;
        }
        if (Fetched) *Fetched = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG Count) override {
        index_ += Count;
        return index_ > 1 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        index_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** ppenum) override {
        if (!ppenum) return E_POINTER;
        auto* e = new TMyEnum(index_);
        e->AddRef();
        *ppenum = e;
        return S_OK;
    }

private:
    ULONG index_;
};

// Holds its own copy of the names. Each GetData builds a fresh block, and the receiver owns the
// memory, since pUnkForRelease is null. Only reading in that one format is supported.
class TMyDataObject final : public TComObject<TMyDataObject, IDataObject, IID_IDataObject> {
public:
    explicit TMyDataObject(std::vector<std::string> Names) : names_(std::move(Names)) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
        if (!Medium) return E_POINTER;
        if (QueryGetData(Format) != S_OK) return DV_E_FORMATETC;
        const std::string block = DropFilesBlock(names_);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block.size());
        if (!h) return E_OUTOFMEMORY;
        void* p = GlobalLock(h);
        if (!p) {
            GlobalFree(h);
            return E_OUTOFMEMORY;
        }
        std::memcpy(p, block.data(), block.size());
        GlobalUnlock(h);
        Medium->tymed = TYMED_HGLOBAL;
        Medium->hGlobal = h;
        Medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // tymed is a bit set, so any request that includes global memory passes.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* Format) override {
        if (!Format || Format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        if (!(Format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* Out) override {
        if (Out) Out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD Direction, IEnumFORMATETC** ppenum) override {
        if (!ppenum) return E_POINTER;
        if (Direction != DATADIR_GET) {
            *ppenum = nullptr;
            return E_NOTIMPL;
        }
        auto* e = new TMyEnum(0);
        e->AddRef();
        *ppenum = e;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::vector<std::string> names_;
};

// Remembers the last effect from GiveFeedback so the owner can compare it with the effect it
// allows when the button goes up.
class TMyDropSource final : public TComObject<TMyDropSource, IDropSource, IID_IDropSource> {
public:
    explicit TMyDropSource(TDragFilesSrc* Owner) : owner_(Owner) {}
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL Escape, DWORD KeyState) override {
        return owner_->QueryContinueDrag(Escape, KeyState, lastEffect_);
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override {
        lastEffect_ = Effect;
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }

private:
    DWORD lastEffect_ = DROPEFFECT_NONE;
    TDragFilesSrc* owner_;
};

}  // namespace

// Returned with one reference, which the caller must Release.
IDataObject* NewFileDataObject(const std::vector<std::string>& Names) {
    auto* d = new TMyDataObject(Names);
    d->AddRef();
    return d;
}

// ---- the source ---------------------------------------------------------------------------

TDragFilesSrc::TDragFilesSrc(TComponent* AOwner) : TComponent(AOwner) {}

// Keeps files_ sorted by a user-locale, case-insensitive comparison and skips names equal in that
// sense. Example: after "c:\a.txt", adding "C:\A.TXT" changes nothing.
void TDragFilesSrc::AddFile(const std::string& Path) {
    auto it = std::lower_bound(files_.begin(), files_.end(), Path, [](const std::string& a, const std::string& b) {
        return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
    });
    if (it != files_.end() &&
        CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, it->c_str(), -1, Path.c_str(), -1) == CSTR_EQUAL)
        return;
    files_.insert(it, Path);
}

// Escape cancels and a held left button continues. On release, OnDropping runs only if the last
// feedback matched the allowed effect. Either way the drop goes ahead unless the list is then
// empty.
HRESULT TDragFilesSrc::QueryContinueDrag(BOOL EscapePressed, DWORD KeyState, DWORD LastEffect) {
    if (EscapePressed) return DRAGDROP_S_CANCEL;
    if (KeyState & MK_LBUTTON) return S_OK;
    if (LastEffect == AllowedEffect() && OnDropping) {
        // This runs inside the platform's drag loop: nothing may unwind
        // through it. A failure or a cancel of the handler ends the drag
        // and is thrown again once the loop is over.
        try {
            OnDropping(this);
        } catch (...) {
            droppingError_ = std::current_exception();
            return DRAGDROP_S_CANCEL;
        }
    }
    return FileCount() == 0 ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
}

namespace {

// Drag and drop needs OLE on the window thread: it is there from the
// program's start, on the thread that starts it, to its end, so a first
// drag finds it ready and a failed start is not mistaken for a cancel.
const bool oleReady = OleForTheRun();

}  // namespace

// Returns 0 when there is nothing to drag (an empty list, an empty first name, or, when checking,
// a file that does not exist), 2 when the drop ended with the allowed effect, and 1 otherwise.
int TDragFilesSrc::Execute() {
    droppingError_ = nullptr;
    if (files_.empty() || files_.front().empty()) return 0;
    if (verifyFiles_)
        for (const std::string& f : files_)
            if (GetFileAttributesA(f.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    IDataObject* data = NewFileDataObject(files_);
    auto* source = new TMyDropSource(this);
    source->AddRef();
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = DoDragDrop(data, source, AllowedEffect(), &effect);
    source->Release();
    data->Release();
    // Thrown only after both COM objects have been released.
    if (droppingError_) std::rethrow_exception(droppingError_);
    return hr == DRAGDROP_S_DROP && effect == AllowedEffect() ? 2 : 1;
}

}  // namespace bramble
