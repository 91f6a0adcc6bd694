/*
 * Implements a toolbar window that lives either as a child of a dock or as a popup floating over a
 * form, and moves between the two by rebuilding its window. ChangeParent is the single path for
 * every switch: it holds the docks' layout, recreates the window under its new parent, and keeps
 * the dock lists and the file-wide list of floating windows in step. It then fits the window to
 * its controls and lets the docks lay out. Floating windows take a hidden, zero-size helper form
 * as their parent, and their showing, owner and stacking follow the form they float over and the
 * application's activation. Those changes reach them through the window hook that every instance
 * registers. The frame, caption, drag handle and close button are measured and drawn here, with
 * the geometry taken from the tblayout functions.
 */
#include "kits/toolbar/toolwindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "ui/mdi.h"
#include "ui/monitors.h"

#include <windowsx.h>  // after the window layer: its macros clash with some names there

namespace bramble {

namespace {

// The constructor adds each window to g_all; ChangeParent adds a window to g_floating when it
// floats and drops it when it docks, and the destructor drops it from both.
std::vector<TCustomToolWindow97*> g_all;        // every tool window alive
std::vector<TCustomToolWindow97*> g_floating;   // those floating
// g_app_active holds the last activation state the hook reported. It counts only once
// g_app_active_known is set, which the first hookActivateApp does and the destruction of the last
// tool window undoes.
bool g_app_active_known = false;
bool g_app_active = false;

// Until the hook has reported a change, the answer falls back to whether the thread has an active
// window.
bool AppActive() { return g_app_active_known ? g_app_active : HasActiveWindow(); }

// The hook codes every tool window registers for: application activation (for hiding), position
// changes and activation of other windows (for staying above the form), and destruction of an
// owner window.
constexpr THookCodes kHooks =
    HookBit(hookActivateApp) | HookBit(hookWindowPosChanged) | HookBit(hookWindowDestroying) |
    HookBit(hookWindowActivating);

// The timer identifier for the repeated place-above checks, told apart from other timers in
// WM_TIMER. With a 50 ms period and 20 checks, the window keeps looking for about one second.
constexpr UINT_PTR kPlaceAboveTimer = 0x5B4F;
constexpr UINT kPlaceAboveEveryMs = 50;
constexpr int kPlaceAboveChecks = 20;

}  // namespace

// Hands out the live list itself, so a caller that may change floating state while walking it
// should copy it first, as HookProc does.
const std::vector<TCustomToolWindow97*>& TCustomToolWindow97::FloatingWindows() { return g_floating; }

// ---- the floating parent ------------------------------------------------------------

TFloatingWindowParent::TFloatingWindowParent(TCustomForm* AParentForm) : TForm(nullptr), parent_form_(AParentForm) {
    // The name carries this object's address in at least eight hex digits, so two helpers alive at
    // once never share a name. 48 bytes hold the 24-character prefix and a full 64-bit address.
    char name[48];
    snprintf(name, sizeof name, "SkfFloatingWindowParent_%.8llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
    SetName(name);
    SetBorderStyle(bsNone);
    // Zero size: the form serves only as a parent for the floating window and is never seen
    // itself.
    SetBounds(0, 0, 0, 0);
    SetShowHint(true);
    // Visible to its controls, which show only on a visible parent; its
    // window shows only while the tool window does.
    TControl::SetVisible(true);
}

void TFloatingWindowParent::CreateParams(TCreateParams& P) {
    TForm::CreateParams(P);
    // Creation never shows the window; UpdateShowing alone decides, once the handle exists.
    P.Style &= ~WS_VISIBLE;
    // The tool window style keeps the helper off the taskbar.
    P.ExStyle |= WS_EX_TOOLWINDOW;
}

void TFloatingWindowParent::CreateWnd() {
    TForm::CreateWnd();
    // Applies a should-show state that was set before the handle existed.
    UpdateShowing();
}

void TFloatingWindowParent::SetShouldShow(bool v) {
    if (v == should_show_) return;
    should_show_ = v;
    UpdateShowing();
}

void TFloatingWindowParent::UpdateShowing() {
    // Without a handle the state is only kept, and CreateWnd applies it later.
    if (!HandleAllocated()) return;
    // Showing needs both the control's Visible flag, set in the constructor, and the tool window's
    // wish passed through SetShouldShow.
    const bool show = Visible() && should_show_;
    if (show == (IsWindowVisible(Handle()) != FALSE)) return;
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    // A window of no size stays at the bottom of the order: above its tool
    // window it would keep that window from ever being the top one, the
    // only place Wine carries over to the display.
    if (show) SetWindowPos(Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TFloatingWindowParent::WndProc(TMessage& m) {
    // Escape in a floating bar's control hands the keyboard back to the form.
    if (m.Msg == CM_DIALOGKEY && m.WParam == VK_ESCAPE && KeyboardShiftState().empty() && parent_form_ &&
        parent_form_->CanFocus()) {
        parent_form_->SetFocus();
        // A result of 1 marks the key as handled, so the default dialog-key handling stops here.
        m.Result = 1;
        return;
    }
    TForm::WndProc(m);
}

// Every instance registers the same static hook procedure with the same codes.
TCustomToolWindow97::TCustomToolWindow97(TComponent* AOwner) : TCustomControl(AOwner) {
    RegisterHookCallback(HookProc, kHooks, ComponentState().contains(csDesigning));
    TControlStyle s = ControlStyle();
    s.insert(csAcceptsControls);
    s.insert(csClickEvents);
    s.insert(csSetCaption);
    s.insert(csDoubleClicks);
    // Mouse capture is left out of the control style; dragging starts from MouseDown through
    // BeginMoving instead.
    s.erase(csCaptureMouse);
    s.erase(csOpaque);
    SetControlStyle(s);
    SetParentColor(false);
    SetColor(clBtnFace);
    g_all.push_back(this);
}

TCustomToolWindow97::~TCustomToolWindow97() {
    UnregisterHookCallback(HookProc);
    // float_parent_ is cleared before the helper is freed, so nothing reached during that free
    // sees it still set. The window first leaves the helper if it is still its parent.
    if (TFloatingWindowParent* fp = std::exchange(float_parent_, nullptr)) {
        if (Parent() == fp) TCustomControl::SetParent(nullptr);
        TCustomForm::Free(fp);
    }
    g_all.erase(std::remove(g_all.begin(), g_all.end(), this), g_all.end());
    // Without a tool window the hook is gone and would miss the next change.
    if (g_all.empty()) g_app_active_known = false;
    g_floating.erase(std::remove(g_floating.begin(), g_floating.end(), this), g_floating.end());
    // A window can sit in the lists of both its current dock and its last dock, which differ when
    // last docks are kept. Both are cleaned, so neither keeps a pointer to the freed window.
    for (TDock97* d : {dock_, last_dock_})
        if (d) {
            auto drop = [&](std::vector<TCustomToolWindow97*>& l) { l.erase(std::remove(l.begin(), l.end(), this), l.end()); };
            drop(d->dock_list_);
            drop(d->visible_list_);
        }
}

std::string TCustomToolWindow97::Version() const { return SkiffbarVersion(); }

// Clears every pointer to a component being freed; the docks and the form were registered through
// FreeNotification.
void TCustomToolWindow97::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == default_dock_) default_dock_ = nullptr;
    if (AComponent == last_dock_) last_dock_ = nullptr;
    if (AComponent == dock_) dock_ = nullptr;
    if (AComponent == float_form_) {
        float_form_ = nullptr;
        // Without a floating parent there is nothing more to undo.
        if (!float_parent_) return;
        // The form floated over goes: its floating parent goes too, unless
        // the window stays above all forms without it.
        if (Parent() != float_parent_)
            TCustomForm::Free(std::exchange(float_parent_, nullptr));
        else if (floating_mode_ == fmOnTopOfAllForms)
            float_parent_->SetParentForm(nullptr);
        else
            ChangeParent(nullptr);
    }
}

// Docked, the result is the outermost form among the ancestors, so a dock inside a nested form
// still reports the top form. Floating, it is the form floated over.
TCustomForm* TCustomToolWindow97::OwnerForm() const {
    if (!dock_) return float_form_;
    TCustomForm* outer = nullptr;
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(p)) outer = f;
    return outer;
}

// ---- metrics -----------------------------------------------------------------

int TCustomToolWindow97::FrameWidth() const {
    return GetSystemMetrics(resizable_ ? SM_CXFRAME : SM_CXDLGFRAME);
}

int TCustomToolWindow97::FrameHeight() const {
    return GetSystemMetrics(resizable_ ? SM_CYFRAME : SM_CYDLGFRAME);
}

int TCustomToolWindow97::CaptionHeight() const {
    // The older shell has no small captions: one pixel less than a full one.
    return NewStyleControls ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION) - 1;
}

// Docked: two pixels of border on each side (kDockedBorder), plus the drag handle along the dock's
// direction when dragging is allowed. Floating: the system frame on both sides, plus the caption
// at the top when it is shown.
void TCustomToolWindow97::NonClientSize(int& W, int& H) const {
    if (dock_) {
        const int handle = dock_->AllowDrag()
                               ? tblayout::HandleLength(static_cast<tblayout::Grip>(drag_handle_style_),
                                                        close_button_when_docked_)
                               : 0;
        // Example: on a vertical dock with a handle L pixels long, W is 4 and H is 4 + L; on a
        // horizontal dock the handle goes into W instead.
        W = 4;
        H = 4;
        (dock_->Orientation() == TBarOrientation::Vertical ? H : W) += handle;
        return;
    }
    W = 2 * FrameWidth();
    H = 2 * FrameHeight() + (show_caption_ ? CaptionHeight() : 0);
}

// ---- properties ---------------------------------------------------------------

namespace {
// SWP_FRAMECHANGED makes the system recompute the non-client area through WM_NCCALCSIZE and
// repaint it, without moving or resizing the window.
void FrameChanged(TWinControl* w) {
    if (w->HandleAllocated())
        SetWindowPos(w->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

// The floating close button appears only in the floating frame, so a docked window needs no
// redraw.
void TCustomToolWindow97::SetCloseButton(bool v) {
    if (v == close_button_) return;
    close_button_ = v;
    if (!dock_) FrameChanged(this);
}

// The docked close button changes the handle's length, so a docked window is refitted as well as
// redrawn.
void TCustomToolWindow97::SetCloseButtonWhenDocked(bool v) {
    if (v == close_button_when_docked_) return;
    close_button_when_docked_ = v;
    if (dock_) {
        FrameChanged(this);
        FitToContent();
    }
}

void TCustomToolWindow97::SetDragHandleStyle(TDragHandleStyle v) {
    if (v == drag_handle_style_) return;
    drag_handle_style_ = v;
    if (dock_) {
        FrameChanged(this);
        FitToContent();
    }
}

// Only the docked frame draws the border style (see PaintDockedNC).
void TCustomToolWindow97::SetBorderStyle(TBorderStyle v) {
    if (v == border_style_) return;
    border_style_ = v;
    if (dock_) FrameChanged(this);
}

void TCustomToolWindow97::SetShowCaption(bool v) {
    if (v == show_caption_) return;
    show_caption_ = v;
    if (!dock_) {
        FrameChanged(this);
        FitToContent();
    }
}

// A full-size bar spans the dock, so its size changes and then the dock's rows do.
void TCustomToolWindow97::SetFullSize(bool v) {
    if (v == full_size_) return;
    full_size_ = v;
    FitToContent();
    if (dock_) dock_->LayoutBars(false);
}

void TCustomToolWindow97::SetHideWhenInactive(bool v) {
    if (v == hide_when_inactive_) return;
    hide_when_inactive_ = v;
    UpdateVisibility();
}

void TCustomToolWindow97::SetResizableFlag(bool v) {
    if (v == resizable_) return;
    resizable_ = v;
    if (!dock_) FrameChanged(this);
}

// The value is stored as ClampRow returns it. Unlike the other setters there is no equality check,
// so each call lays the dock out again.
void TCustomToolWindow97::SetDockRow(int v) {
    dock_row_ = tblayout::ClampRow(v);
    if (dock_) dock_->LayoutBars(false);
}

void TCustomToolWindow97::SetDockPos(int v) {
    dock_pos_ = tblayout::ClampPos(v);
    if (dock_) dock_->LayoutBars(false);
}

// While the window is docked in last_dock_, its entry there belongs to the current dock and stays.
// Otherwise the window leaves the old last dock's list, and it joins the new one's list only when
// use_last_dock_ is set.
void TCustomToolWindow97::SetLastDock(TDock97* v) {
    if (v == last_dock_) return;
    if (last_dock_ && last_dock_ != dock_) {
        auto& l = last_dock_->dock_list_;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
    last_dock_ = v;
    if (v) {
        v->FreeNotification(this);
        if (use_last_dock_) v->ChangeDockList(true, this);
    }
}

// The free notification lets Notification clear this pointer when that dock is freed.
void TCustomToolWindow97::SetDefaultDock(TDock97* v) {
    default_dock_ = v;
    if (v) v->FreeNotification(this);
}

// ---- parent changes -------------------------------------------------------------

namespace {
// Holds a dock's layout back while a window changes parent and lets it go
// on every way out. A handler may free the window (or the dock) on the way:
// the dock then lays out anew, as the window it held is gone.
class HeldDock {
public:
    // The alive token is taken at the start, so Release can tell whether the dock survived the
    // handlers run in between. No dock means nothing is held.
    explicit HeldDock(TDock97* D) : dock_(D), alive_(D ? D->AliveToken() : TAliveToken()) {
        if (dock_) dock_->BeginUpdate();
    }
    ~HeldDock() { Release(true); }
    HeldDock(const HeldDock&) = delete;
    HeldDock& operator=(const HeldDock&) = delete;
    // Ends the hold only once: the pointer is swapped out, so the destructor does nothing after an
    // explicit release. A dock freed in the meantime is left alone. With Relayout the dock lays
    // out again, which the destructor asks for on an early return.
    void Release(bool Relayout) {
        TDock97* d = std::exchange(dock_, nullptr);
        if (!d || !alive_.Alive()) return;
        d->EndUpdate();
        if (Relayout) d->LayoutBars(false);
    }

private:
    TDock97* dock_;
    TAliveToken alive_;
};
}  // namespace

// Only a dock or a form may be a parent, and a form means floating over it. nullptr is allowed and
// passes on to ChangeParent.
void TCustomToolWindow97::SetParent(TWinControl* AParent) {
    if (AParent && !dynamic_cast<TDock97*>(AParent) && !dynamic_cast<TCustomForm*>(AParent))
        throw EInvalidOperation(ToolbarKitMessage(SToolWinInvalidParent));
    ChangeParent(AParent);
}

// Undocking floats the window over its owner form; with no form to float over, it throws with the
// component's name.
void TCustomToolWindow97::SetDockedTo(TDock97* v) {
    if (v) {
        ChangeParent(v);
        return;
    }
    TCustomForm* f = OwnerForm();
    if (!f) throw EInvalidOperation(Format(SParentRequired, Name().c_str()));
    ChangeParent(f);
}

// The steps keep a fixed order. First the before-handlers run, any of which may free the window,
// which each alive check catches. Next the window hides, the layouts are held, and the window is
// detached while its floating parent and lists are set for the new place. Finally it is parented
// again and fitted, the holds end, the new dock lays out, and the window shows and fires its
// after-events.
void TCustomToolWindow97::ChangeParent(TWinControl* NewParent) {
    TDock97* newDock = dynamic_cast<TDock97*>(NewParent);
    TCustomForm* newForm = dynamic_cast<TCustomForm*>(NewParent);
    // A floating parent passed in stands for the form it floats over.
    if (auto* fp = dynamic_cast<TFloatingWindowParent*>(newForm)) newForm = fp->ParentForm();
    // A form as parent means floating over it, on a floating parent of its own.
    if (newForm) {
        if (float_form_ != newForm) {
            float_form_ = newForm;
            newForm->FreeNotification(this);
        }
    }
    // A form is never the real parent; the window goes on its floating parent instead, so only a
    // dock or nullptr reaches TCustomControl::SetParent here.
    TWinControl* actual = newForm ? nullptr : NewParent;
    const bool destroying = ComponentState().contains(csDestroying);
    const bool floatingNow = newForm != nullptr;
    const bool alreadyFloating = std::find(g_floating.begin(), g_floating.end(), this) != g_floating.end();
    // Early exits: the same dock again; the same form while already floating on a matching helper;
    // or no parent for a window that has none and is not floating.
    if (newDock && newDock == Parent()) return;
    if (floatingNow && alreadyFloating && float_parent_ && float_parent_->ParentForm() == newForm) return;
    if (!NewParent && !Parent() && !alreadyFloating) return;
    TAliveToken alive = AliveToken();
    // The before-events fire only for a move to a new parent, and never during destruction.
    if (!destroying && NewParent) {
        if (OnDockChanging) OnDockChanging(this);
        if (!alive.Alive()) return;
        if (OnDockChangingEx) OnDockChangingEx(this, newDock);
        if (!alive.Alive()) return;
        if (OnRecreating) OnRecreating(this);
        if (!alive.Alive()) return;
    }
    // hide_count_ keeps ShouldBeVisible false until the change is done, and move_event_count_
    // holds back the OnMove that WM_MOVE would fire. Both are undone at the end, where a single
    // OnMove follows.
    ++hide_count_;
    ++move_event_count_;
    UpdateVisibility();
    TDock97* oldDock = dock_;
    HeldDock heldOld(oldDock);
    // The new dock is held too unless it is the old one, which is already held. On any early
    // return, each hold is ended by its destructor.
    HeldDock heldNew(newDock != oldDock ? newDock : nullptr);
    // While updating_bounds_ is raised, SetBounds neither reports a client size change nor records
    // a floating position.
    ++updating_bounds_;
    if (NewParent) {
        DoDockChangingHidden(newDock);
        if (!alive.Alive()) return;
        // The controls keep their places for the orientation they had while
        // the window is made again; the new layout follows at the end.
        if (last_orientation_known_) {
            TPoint sz{};
            LayoutControls(true, last_orientation_, sz, dock_);
        }
    }
    // With arranging disabled, any fit asked for during the move only sets arrange_needed_.
    ++disable_arrange_;
    if (oldDock) {
        if (!use_last_dock_) {
            auto& l = oldDock->dock_list_;
            l.erase(std::remove(l.begin(), l.end(), this), l.end());
        }
        // The old dock is told before the window leaves it.
        oldDock->ToolbarVisibilityChanged(this, true);
    }
    // The window's kind changes (child of a dock or popup over the form):
    // it is made again under the new parent. A floating window merely
    // re-parented into a dock would stay a popup that takes the activation
    // and never gives it back to the form.
    if (alreadyFloating && !floatingNow && HandleAllocated()) {
        // The window about to be destroyed may hold the activation, so the activation is handed to
        // the form first and is not lost with the window.
        if (GetActiveWindow() == Handle() && float_form_ && float_form_->HandleAllocated())
            SetActiveWindow(float_form_->Handle());
        DestroyHandle();
    }
    // The window is detached before dock_ and the floating parent change.
    TCustomControl::SetParent(nullptr);
    dock_ = newDock;
    TFloatingWindowParent* oldFloatParent = float_parent_;
    if (!floatingNow) {
        float_parent_ = nullptr;
    } else if (!float_parent_ || float_parent_->ParentForm() != newForm) {
        float_parent_ = new TFloatingWindowParent(newForm);
        float_parent_->AfterConstruction();
    }
    // The old helper is freed only once the window has left it, and only when it was replaced.
    if (oldFloatParent && oldFloatParent != float_parent_) TCustomForm::Free(oldFloatParent);
    if (floatingNow) {
        if (std::find(g_floating.begin(), g_floating.end(), this) == g_floating.end()) g_floating.push_back(this);
        // The floating position is applied before parenting, with updating_bounds_ still raised so
        // it is not recorded again.
        TCustomControl::SetBounds(floating_pos_.X, floating_pos_.Y, Width(), Height());
        TCustomControl::SetParent(float_parent_);
        // The handle is created at once, and with the popup style from CreateParams, since the
        // helper is a form and not a dock.
        HandleNeeded();
    } else {
        g_floating.erase(std::remove(g_floating.begin(), g_floating.end(), this), g_floating.end());
        if (actual) TCustomControl::SetParent(actual);
    }
    // With use_last_dock_, the dock docked into becomes the last dock, and the window leaves any
    // other last dock's list. Either way, the new dock then lists the window.
    if (newDock) {
        if (use_last_dock_) {
            if (last_dock_ && last_dock_ != newDock) {
                auto& l = last_dock_->dock_list_;
                l.erase(std::remove(l.begin(), l.end(), this), l.end());
            }
            last_dock_ = newDock;
            newDock->FreeNotification(this);
        }
        newDock->ChangeDockList(true, this);
    }
    --disable_arrange_;
    // The fit below stands in for any fit asked for while arranging was off.
    arrange_needed_ = false;
    // The orientation is recorded so that a later move can keep the controls where they were while
    // the window is rebuilt.
    last_orientation_ = newDock ? newDock->Orientation() : TBarOrientation::None;
    last_orientation_known_ = true;
    --updating_bounds_;
    // Fitted for the new place; inside, the dock's row sizes are rebuilt first.
    FitToContentFor(last_orientation_, newDock, true);
    // The holds end without a layout of their own, and the new dock lays out once afterwards; the
    // old dock was already told of the removal.
    heldNew.Release(false);
    heldOld.Release(false);
    if (newDock) newDock->LayoutBars(false);
    --hide_count_;
    --move_event_count_;
    UpdateVisibility();
    // One OnMove stands for the whole change. The alive checks stop at once if this handler or a
    // later one frees the window.
    if (OnMove && !ComponentState().contains(csLoading)) OnMove(this);
    if (!alive.Alive()) return;
    if (!destroying && NewParent && OnRecreated) OnRecreated(this);
    if (!alive.Alive()) return;
    if (!destroying && NewParent && OnDockChanged) OnDockChanged(this);
}

// Skipped while destroying; it runs while the window is hidden and before its parent changes.
void TCustomToolWindow97::DoDockChangingHidden(TDock97* DockingTo) {
    if (!ComponentState().contains(csDestroying) && OnDockChangingHidden) OnDockChangingHidden(this, DockingTo);
}

// No whole-window redraw on each size change. Anything not parented to a dock (the floating helper
// is a form) becomes a hidden popup tool window under its own class name, so docked and floating
// windows never share a class.
void TCustomToolWindow97::CreateParams(TCreateParams& P) {
    TCustomControl::CreateParams(P);
    P.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
    if (!dynamic_cast<TDock97*>(Parent())) {
        P.Style &= ~(WS_CHILD | WS_VISIBLE);
        P.Style |= WS_POPUP | WS_CLIPCHILDREN;
        P.ExStyle |= WS_EX_TOOLWINDOW;
        P.WinClassName += ".Floating";
    }
}

// Visibility is applied as soon as a handle exists; UpdateVisibility acts only for a floating
// window.
void TCustomToolWindow97::CreateWnd() {
    TCustomControl::CreateWnd();
    UpdateVisibility();
}

// A size change from outside is announced through ClientSizeChanging before it happens; size
// changes made in this file raise updating_bounds_ and skip it. A floating window also remembers
// its position for the next time it floats.
void TCustomToolWindow97::SetBounds(int L, int T, int W, int H) {
    if (!updating_bounds_ && (W != Width() || H != Height())) ClientSizeChanging(W, H);
    TCustomControl::SetBounds(L, T, W, H);
    if (IsFloating() && !updating_bounds_) floating_pos_ = {L, T};
}

// No Resize events are raised while loading.
void TCustomToolWindow97::Resize() {
    if (!ComponentState().contains(csLoading)) TCustomControl::Resize();
}

void TCustomToolWindow97::SetVisible(bool v) {
    if (IsFloating() && HandleAllocated()) {
        // A floating window's showing follows its form and the application.
        TControl::SetVisible(v);
        UpdateVisibility();
    } else {
        TCustomControl::SetVisible(v);
    }
    // The dock and OnVisibleChanged hear of every call, even one that leaves Visible as it was.
    if (dock_) dock_->ToolbarVisibilityChanged(this, false);
    if (OnVisibleChanged) OnVisibleChanged(this);
}

// ---- fitting ----------------------------------------------------------------------

void TCustomToolWindow97::AlignControls(TControl* AControl, TRect& Rect) {
    // The inherited alignment runs only when inherited_align_ is set; the window then fits itself
    // to its controls either way.
    if (inherited_align_) TCustomControl::AlignControls(AControl, Rect);
    FitToContent();
}

void TCustomToolWindow97::FitToContent() {
    FitToContentFor(dock_ ? dock_->Orientation() : TBarOrientation::None, dock_, true);
}

// Lays the controls out for orientation O and, with Resize, sizes the window around them. The work
// is deferred (arrange_needed_ set) while arranging is disabled, while loading or destroying, and
// without a parent.
void TCustomToolWindow97::FitToContentFor(TBarOrientation O, TDock97* Dock, bool Resize) {
    if (disable_arrange_ > 0 || ComponentState().contains(csLoading) || ComponentState().contains(csDestroying) ||
        !Parent()) {
        arrange_needed_ = true;
        return;
    }
    // Arranging stays disabled during the layout, so alignment set off by moving the controls
    // cannot start another fit.
    ++disable_arrange_;
    TPoint sz{};
    LayoutControls(true, O, sz, Dock);
    --disable_arrange_;
    if (!Resize) return;
    // Negative content sizes count as 0.
    int cw = std::max(sz.X, 0), ch = std::max(sz.Y, 0);
    // Docked, the thickness across the dock is at least the row's size, and a full-size bar takes
    // the dock's whole client length less its own non-client part. Example: a full-size bar on a
    // horizontal dock with a client width of 500 and 14 pixels of non-client width gets a client
    // width of 486.
    if (Dock) {
        Dock->RebuildRowSizes();
        const int row = Dock->GetRowSize(dock_row_, this);
        int nw = 0, nh = 0;
        NonClientSize(nw, nh);
        if (O == TBarOrientation::Vertical) {
            cw = std::max(cw, row);
            if (full_size_) ch = std::max(Dock->ClientHeight() - nh, 0);
        } else {
            ch = std::max(ch, row);
            if (full_size_) cw = std::max(Dock->ClientWidth() - nw, 0);
        }
    }
    int nw = 0, nh = 0;
    NonClientSize(nw, nh);
    // Only a real change of outer size sets the bounds and lays the dock out again, so an
    // unchanged size costs no dock layout.
    if (cw + nw != Width() || ch + nh != Height()) {
        ++updating_bounds_;
        TCustomControl::SetBounds(Left(), Top(), cw + nw, ch + nh);
        --updating_bounds_;
        if (Dock) Dock->LayoutBars(false);
    }
}

// ---- visibility -------------------------------------------------------------------

TCustomForm* TCustomToolWindow97::MDIParentForm() const {
    TCustomForm* f = OwnerForm();
    if (auto* child = dynamic_cast<TMDIChildForm*>(f)) return child->Frame();
    return f;
}

// Docked: shown whenever Visible is set, no parent change is under way and there is a parent.
// Floating above its form: the form and the MDI frame need handles, the application must not be
// minimized, and both windows must be visible and not minimized. In either floating mode,
// hide_when_inactive_ then hides the bar while the application is inactive.
bool TCustomToolWindow97::ShouldBeVisible() {
    if (!Visible() || hide_count_ > 0 || !Parent()) return false;
    if (dock_) return true;
    if (floating_mode_ == fmOnTopOfParentForm) {
        TCustomForm* mdi = MDIParentForm();
        if (!float_form_ || !float_form_->HandleAllocated() || !mdi || !mdi->HandleAllocated()) return false;
        if (Application && IsIconic(Application->Handle())) return false;
        for (HWND w : {float_form_->Handle(), mdi->Handle()})
            if (!IsWindowVisible(w) || IsIconic(w)) return false;
    }
    return !hide_when_inactive_ || AppActive();
}

void TCustomToolWindow97::UpdateVisibility() {
    if (!IsFloating() || !HandleAllocated()) return;
    // The caption looks inactive only on a bar that stays shown while the application is inactive,
    // since a bar that hides never needs that look. Example: hide_when_inactive_ false and the
    // application deactivated gives true, and the frame repaints once.
    const bool inactive = !hide_when_inactive_ && !AppActive();
    if (inactive != inactive_caption_) {
        inactive_caption_ = inactive;
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    const bool show = ShouldBeVisible();
    // ShowFloating runs only when the window's actual state differs from the wanted one.
    if (show != (IsWindowVisible(Handle()) != FALSE)) ShowFloating(show);
}

void TCustomToolWindow97::SetFloatingMode(TToolWindowFloatingMode v) {
    if (v == floating_mode_) return;
    floating_mode_ = v;
    // A visible window goes through ShowFloating again, which sets the owner and the topmost state
    // for the new mode.
    if (IsFloating() && HandleAllocated() && IsWindowVisible(Handle())) {
        ShowFloating(true);
    }
}

namespace {
// True only for a non-null window with the topmost extended style.
bool IsTopmost(HWND W) { return W && (GetWindowLongPtrA(W, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
}  // namespace

void TCustomToolWindow97::UpdateTopmost() {
    if (!IsFloating() || !HandleAllocated()) return;
    HWND h = Handle();
    // Above all forms: topmost only while enabled, so that a modal dialog
    // (which disables it) does not end up under it. Above its form: as
    // high as the form, or it would drop behind a topmost form.
    const bool top = floating_mode_ == fmOnTopOfAllForms ? IsWindowEnabled(h) != FALSE
                                                         : IsTopmost(GetWindow(h, GW_OWNER));
    if (top != IsTopmost(h))
        SetWindowPos(h, top ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {
// The first visible, enabled window of the thread other than the two to
// skip, a topmost one only when there is no other.
struct ActivationPick {
    // self and app are skipped; normal and topmost each keep the first window of their kind that
    // is found.
    HWND self, app, normal = nullptr, topmost = nullptr;
};

// Returning TRUE goes on enumerating, so the enumeration stops as soon as a non-topmost candidate
// is noted.
BOOL CALLBACK NoteActivationCandidate(HWND W, LPARAM P) {
    auto& k = *reinterpret_cast<ActivationPick*>(P);
    if (W == k.self || W == k.app || !IsWindowVisible(W) || !IsWindowEnabled(W)) return TRUE;
    HWND& slot = IsTopmost(W) ? k.topmost : k.normal;
    if (!slot) slot = W;
    return k.normal == nullptr;
}
}  // namespace

// Gives the activation to another window of the thread, skipping this window and the application
// window. A topmost window is chosen only when no other window is both visible and enabled.
void TCustomToolWindow97::PassActivationOn() {
    ActivationPick pick{Handle(), Application ? Application->Handle() : nullptr};
    EnumThreadWindows(GetCurrentThreadId(), NoteActivationCandidate, reinterpret_cast<LPARAM>(&pick));
    if (HWND to = pick.normal ? pick.normal : pick.topmost) SetActiveWindow(to);
}

// Showing sets the owner first: the application window above all forms, otherwise the form floated
// over (GWLP_HWNDPARENT on a popup changes its owner). The window is then stacked and given its
// topmost state before its helper and the window itself show, without activation.
void TCustomToolWindow97::ShowFloating(bool Show) {
    HWND h = Handle();
    if (Show) {
        HWND owner = nullptr;
        if (floating_mode_ == fmOnTopOfAllForms && Application && Application->Handle())
            owner = Application->Handle();
        else if (float_form_ && float_form_->HandleAllocated())
            owner = float_form_->Handle();
        if (owner) SetWindowLongPtrA(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        if (floating_mode_ == fmOnTopOfParentForm && owner) PlaceAboveOwner(true);
        UpdateTopmost();
        float_parent_->SetShouldShow(true);
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
        // Hiding takes the helper down first. If this window had the activation, the activation
        // moves to another window of the thread.
        float_parent_->SetShouldShow(false);
        const bool active = GetActiveWindow() == h;
        SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        if (active) PassActivationOn();
    }
}

// Walks the top-level windows from the top of the order. Without AboveOwnedToo, meeting this
// window before the owner means it is already above it, so nothing changes. The first window that
// counts (the owner, or with AboveOwnedToo a visible window of the same owner) is the highest one,
// and this window is inserted just above it, or at the top when that window is first. If it
// already sits there, no call is made.
void TCustomToolWindow97::PlaceAboveOwner(bool AboveOwnedToo) {
    HWND h = Handle();
    HWND owner = GetWindow(h, GW_OWNER);
    if (!owner) return;
    // The highest of the form and (when asked) the other windows it owns;
    // the window goes just above it: never above another program's windows,
    // never behind its form.
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == h) {
            if (!AboveOwnedToo) return;  // already above the form
            continue;
        }
        if (w != owner && (!AboveOwnedToo || GetWindow(w, GW_OWNER) != owner || !IsWindowVisible(w))) continue;
        HWND above = GetWindow(w, GW_HWNDPREV);
        if (above == h) return;
        SetWindowPos(h, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
}

// Posts at most one WM_PLACEABOVEOWNER until it is handled: the exchange sets place_above_posted_
// and returns the old value, and the handler clears it. Only a visible window floating above its
// form and owned by the given window posts.
void TCustomToolWindow97::PostPlaceAboveOwner(HWND Owner) {
    if (floating_mode_ != fmOnTopOfParentForm || !HandleAllocated() || !IsWindowVisible(Handle()) ||
        GetWindow(Handle(), GW_OWNER) != Owner || std::exchange(place_above_posted_, true))
        return;
    PostMessageA(Handle(), WM_PLACEABOVEOWNER, 0, 0);
}

void TCustomToolWindow97::HookProc(THookCode Code, HWND Wnd, WPARAM W, LPARAM L) {
    // The list may change under an update (a handler can free a window).
    std::vector<TCustomToolWindow97*> list = g_floating;
    // Each copied entry is checked to be still floating when its turn comes.
    auto live = [](TCustomToolWindow97* t) {
        return std::find(g_floating.begin(), g_floating.end(), t) != g_floating.end();
    };
    switch (Code) {
        // Any change of application activation updates the visibility and caption of every
        // floating window.
        case hookActivateApp:
            g_app_active_known = true;
            g_app_active = W != 0;
            for (TCustomToolWindow97* t : list)
                if (live(t)) t->UpdateVisibility();
            break;
        // A window updates when its form moved, or when Wnd is an ancestor of the form
        // (IsChild(Wnd, form)), such as the frame around a document form.
        case hookWindowPosChanged: {
            for (TCustomToolWindow97* t : list)
                if (live(t) && t->float_form_ && t->float_form_->HandleAllocated() &&
                    (t->float_form_->Handle() == Wnd || IsChild(Wnd, t->float_form_->Handle())))
                    t->UpdateVisibility();
            // A form raised above the windows it owns (as Wine's desktop
            // does when a click activates it) would hide its floating bars.
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(L);
            // Only a change of stacking order posts, and PostPlaceAboveOwner keeps that to windows
            // owned by Wnd.
            if (pos && !(pos->flags & SWP_NOZORDER))
                for (TCustomToolWindow97* t : list)
                    if (live(t)) t->PostPlaceAboveOwner(Wnd);
            break;
        }
        // An owner being activated may come up over its floating bars, so the same post applies.
        case hookWindowActivating:
            for (TCustomToolWindow97* t : list)
                if (live(t)) t->PostPlaceAboveOwner(Wnd);
            break;
        case hookWindowDestroying:
            for (TCustomToolWindow97* t : list)
                if (live(t) && t->HandleAllocated() && GetWindow(t->Handle(), GW_OWNER) == Wnd) {
                    // Owned windows would go with their owner: hand them to
                    // the owner's parent window (or none) first.
                    SetWindowLongPtrA(t->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetParent(Wnd)));
                    ShowWindow(t->Handle(), SW_HIDE);
                }
            break;
        default: break;
    }
}

// Only floating windows move. The work area is that of the monitor under the window, and with
// OnlyIfFullyOffscreen the window moves only when it does not touch that area at all.
void TCustomToolWindow97::MoveOnScreen(bool OnlyIfFullyOffscreen) {
    if (!IsFloating()) return;
    RECT r{Left(), Top(), Left() + Width(), Top() + Height()};
    const RECT work = GetWorkAreaOfRect(r);
    tblayout::Box b = tblayout::MoveOnScreen({r.left, r.top, r.right, r.bottom},
                                             {work.left, work.top, work.right, work.bottom}, OnlyIfFullyOffscreen);
    // The size is kept; only a changed position is set, which also records floating_pos_.
    if (b.l != Left() || b.t != Top()) SetBounds(b.l, b.t, Width(), Height());
}

// ---- painting and the frame -----------------------------------------------------------

tblayout::Box TCustomToolWindow97::CloseButtonRect() const {
    if (dock_) {
        RECT cr{};
        if (HandleAllocated()) GetClientRect(const_cast<TCustomToolWindow97*>(this)->Handle(), &cr);
        return tblayout::DockedCloseButton(static_cast<tblayout::Grip>(drag_handle_style_),
                                           dock_->Orientation() == TBarOrientation::Vertical, cr.right);
    }
    const int f = FrameWidth(), fy = FrameHeight(), side = CaptionHeight() - 1;
    return {Width() - f - side, fy, Width() - f, fy + side};
}

namespace {
// Any match sets the flag, and returning 0 stops the enumeration at the first one.
int CALLBACK NoteFontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM Found) {
    *reinterpret_cast<bool*>(Found) = true;
    return 0;
}

// The system draws the caption close button's cross with its symbol font.
bool SymbolFontInstalled() {
    // The fonts are enumerated once per process and the answer is cached.
    static const bool found = [] {
        bool f = false;
        LOGFONTA lf{};
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpynA(lf.lfFaceName, "Marlett", LF_FACESIZE);
        HDC dc = GetDC(nullptr);
        EnumFontFamiliesExA(dc, &lf, NoteFontFound, reinterpret_cast<LPARAM>(&f), 0);
        ReleaseDC(nullptr, dc);
        return f;
    }();
    return found;
}

// A caption close button: the system's own where its symbol font is there,
// else the frame control's face with a cross drawn here (without the font
// the system draws an empty face).
void DrawCloseGlyph(HDC dc, RECT r, bool pushed) {
    if (SymbolFontInstalled()) {
        DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONCLOSE | (pushed ? DFCS_PUSHED : 0));
        return;
    }
    DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
    // Example: a 12-pixel face gives an inset of 3 and n of 5, so each diagonal is two pixels wide
    // and runs six steps from the inset corner; pressed shifts the cross one pixel down and right.
    // A face of 5 pixels or less gives n of at most 0, and no cross is drawn.
    const int side = std::min(r.right - r.left, r.bottom - r.top);
    const int inset = std::max(side / 4, 2);
    const int off = pushed ? 1 : 0;
    const int x0 = r.left + inset + off, y0 = r.top + inset + off;
    const int n = side - 2 * inset - 1;
    if (n <= 0) return;
    const COLORREF c = GetSysColor(COLOR_BTNTEXT);
    for (int i = 0; i <= n; ++i)
        for (int t = 0; t < 2; ++t) {
            ::SetPixel(dc, x0 + i + t, y0 + i, c);
            ::SetPixel(dc, x0 + n - i + t, y0 + i, c);
        }
}
}  // namespace

// Draws the dock's background in Area so the bar's tiles line up with the dock's. Origin is the
// screen point at the DC's 0,0, and the dock's window rectangle is shifted by it. Returns false,
// leaving the caller to fill, when the dock has no handle or does not share its background with
// its bars.
bool TCustomToolWindow97::FillWithDockBackground(HDC DC, const RECT& Area, POINT Origin) {
    if (!dock_ || !dock_->BarsUseBackground() || !dock_->HandleAllocated()) return false;
    RECT dr{};
    GetWindowRect(dock_->Handle(), &dr);
    const RECT draw{dr.left - Origin.x, dr.top - Origin.y, dr.right - Origin.x, dr.bottom - Origin.y};
    dock_->DrawBackground(DC, Area, nullptr, draw);
    return true;
}

// Paints the docked frame in window coordinates: two rings, the drag handle, its grips and the
// close button.
void TCustomToolWindow97::PaintDockedNC(HDC DC) {
    RECT r{0, 0, Width(), Height()};
    RECT wr{};
    GetWindowRect(Handle(), &wr);
    const POINT origin{wr.left, wr.top};
    RECT cr{};
    GetClientRect(Handle(), &cr);
    POINT co{0, 0};
    ::ClientToScreen(Handle(), &co);
    const bool shared = dock_->BarsUseBackground();
    HBRUSH face = CreateSolidBrush(ColorToRGB(Color()));
    const int saved = SaveDC(DC);
    // The client area is clipped out, with its offset in the window taken from screen positions,
    // so filling the rings cannot paint over the controls.
    ExcludeClipRect(DC, co.x - wr.left, co.y - wr.top, co.x - wr.left + cr.right, co.y - wr.top + cr.bottom);
    // A single border draws a raised edge on the outer ring. Without a border, the outer ring is
    // filled with the face colour only when the dock does not share its background.
    if (border_style_ == bsSingle)
        DrawEdge(DC, &r, BDR_RAISEDINNER, BF_RECT);
    else if (!shared)
        FrameRect(DC, &r, face);
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    // The second ring (and the outer one without a border) shows the dock's
    // background when its bars share it.
    if (!FillWithDockBackground(DC, border_style_ == bsSingle ? inner : r, origin)) FrameRect(DC, &inner, face);
    // The clip is restored before the handle is painted; the handle also lies outside the client
    // area.
    RestoreDC(DC, saved);
    // Without dragging there is no handle; the brush is freed on both paths.
    if (!dock_->AllowDrag()) {
        DeleteObject(face);
        return;
    }
    const bool vertical = dock_->Orientation() == TBarOrientation::Vertical;
    const auto grip = static_cast<tblayout::Grip>(drag_handle_style_);
    const int handle = tblayout::HandleLength(grip, close_button_when_docked_);
    // The handle runs along the start of the bar, inside the 2-pixel border, and is HandleLength
    // pixels long.
    RECT handleRect = vertical ? RECT{2, 2, Width() - 2, 2 + handle} : RECT{2, 2, 2 + handle, Height() - 2};
    if (!FillWithDockBackground(DC, handleRect, origin)) FillRect(DC, &handleRect, face);
    DeleteObject(face);
    // Double draws two grips, Single one, and None none.
    const int grips = drag_handle_style_ == dhDouble ? 2 : drag_handle_style_ == dhSingle ? 1 : 0;
    const int first = tblayout::FirstGripAt(grip, close_button_when_docked_);
    // With a docked close button, the grips are shortened across the bar by handle - 2, leaving
    // room for the button.
    const int closeCut = close_button_when_docked_ ? handle - 2 : 0;
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    // Each grip is 3 pixels across and the next starts 3 pixels later; it is drawn as a raised
    // edge plus one highlight pixel at a corner.
    for (int i = 0; i < grips; ++i) {
        RECT g;
        if (vertical)
            g = {2, first + 3 * i, cr.right + 2 - closeCut, first + 3 * i + 3};
        else
            g = {first + 3 * i, 2 + closeCut, first + 3 * i + 3, cr.bottom + 2};
        DrawEdge(DC, &g, BDR_RAISEDINNER, BF_RECT);
        ::SetPixel(DC, vertical ? g.right - 1 : g.left, vertical ? g.top : g.bottom - 1,
                   GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    DeleteObject(light);
    if (close_button_when_docked_) {
        tblayout::Box b = CloseButtonRect();
        RECT br{b.l, b.t, b.r, b.b};
        DrawCloseGlyph(DC, br, close_down_);
    }
}

// The frame band is filled and edged with the client area clipped out; then come the caption, its
// bottom row and the close button.
void TCustomToolWindow97::PaintFloatingNC(HDC DC) {
    RECT r{0, 0, Width(), Height()};
    const int f = FrameWidth(), fy = FrameHeight();
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    RECT inner = r;
    InflateRect(&inner, -f, -fy);
    const int saved = SaveDC(DC);
    ExcludeClipRect(DC, inner.left, inner.top, inner.right, inner.bottom);
    FillRect(DC, &r, face);
    DrawEdge(DC, &r, EDGE_RAISED, BF_RECT);
    RestoreDC(DC, saved);
    if (!show_caption_) return;
    const int c = CaptionHeight();
    // The caption stops one pixel short of CaptionHeight, and that last row is filled with the
    // face colour afterwards. With a close button, the caption also gives up the button's width at
    // the right.
    RECT cap{f, fy, Width() - f, fy + c - 1};
    if (close_button_) cap.right -= c - 1;
    BOOL gradient = FALSE;
    // Gradient captions are read from the system on each paint; the setting picks the caption
    // flags and the colour of the close button's ring.
    SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
    UINT flags = DC_TEXT | DC_SMALLCAP | (inactive_caption_ ? 0 : DC_ACTIVE) | (gradient ? DC_GRADIENT : 0);
    // Found by name: a system without it gets the older caption.
    using DrawCaptionProc = BOOL(WINAPI*)(HWND, HDC, const RECT*, UINT);
    // Looked up once and cached; a null result, or the older shell, falls back to
    // PaintOldStyleCaption.
    static const auto drawCaption = reinterpret_cast<DrawCaptionProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "DrawCaption")));
    if (NewStyleControls && drawCaption)
        drawCaption(Handle(), DC, &cap, flags);
    else
        PaintOldStyleCaption(DC, cap);
    RECT line{f, fy + c - 1, Width() - f, fy + c};
    FillRect(DC, &line, face);
    if (close_button_) {
        tblayout::Box b = CloseButtonRect();
        RECT br{b.l, b.t, b.r, b.b};
        // The button gets a one-pixel ring in the caption's colour (the gradient's end colour when
        // gradients are on), with the glyph inside it.
        HBRUSH capBrush = GetSysColorBrush(inactive_caption_ ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION);
        if (gradient)
            capBrush = GetSysColorBrush(inactive_caption_ ? COLOR_GRADIENTINACTIVECAPTION : COLOR_GRADIENTACTIVECAPTION);
        FrameRect(DC, &br, capBrush);
        InflateRect(&br, -1, -1);
        DrawCloseGlyph(DC, br, close_down_);
    }
}

// The font is created on each paint and deleted once the old font is back in the DC.
void TCustomToolWindow97::PaintOldStyleCaption(HDC DC, const RECT& Cap) {
    // The older shell draws no small captions itself: fill and write it here.
    FillRect(DC, &Cap, GetSysColorBrush(inactive_caption_ ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION));
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    HGDIOBJ old = SelectObject(DC, font);
    RECT text = Cap;
    // Two pixels are kept free at each end of the caption.
    InflateRect(&text, -2, 0);
    // The text is shortened with "..." to fit the space left, measured with the font just
    // selected.
    const std::string shown = tblayout::ShortenCaption(Caption(), text.right - text.left, [DC](const std::string& s) {
        SIZE sz{};
        GetTextExtentPoint32A(DC, s.c_str(), static_cast<int>(s.size()), &sz);
        return static_cast<int>(sz.cx);
    });
    // The background mode and the text colour are restored after drawing.
    const int mode = SetBkMode(DC, TRANSPARENT);
    const COLORREF colour = SetTextColor(DC, GetSysColor(inactive_caption_ ? COLOR_INACTIVECAPTIONTEXT : COLOR_CAPTIONTEXT));
    DrawTextA(DC, shown.c_str(), static_cast<int>(shown.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetTextColor(DC, colour);
    SetBkMode(DC, mode);
    SelectObject(DC, old);
    DeleteObject(font);
}

// Removes every pending WM_PAINTDOCKEDNC for this window. The peek can also return a quit message
// whatever the filter, so that message is posted again for the message loop to see.
void TCustomToolWindow97::ValidateDockedNC() {
    MSG msg;
    while (PeekMessageA(&msg, Handle(), WM_PAINTDOCKEDNC, WM_PAINTDOCKEDNC, PM_REMOVE))
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
}

// Coalesces docked frame repaints: pending requests are dropped and a single one is posted, which
// WndProc handles as WM_PAINTDOCKEDNC.
void TCustomToolWindow97::InvalidateDockedNC() {
    if (!HandleAllocated()) return;
    ValidateDockedNC();
    PostMessageA(Handle(), WM_PAINTDOCKEDNC, 0, 0);
}

void TCustomToolWindow97::PaintNC(HDC DC) {
    if (dock_)
        PaintDockedNC(DC);
    else
        PaintFloatingNC(DC);
}

// S is in screen coordinates while the button's box is in window coordinates, so S is shifted by
// the window's corner. The right and bottom edges count as outside.
bool TCustomToolWindow97::OnCloseButton(TPoint S) const {
    if (!HandleAllocated()) return false;
    RECT wr{};
    GetWindowRect(const_cast<TCustomToolWindow97*>(this)->Handle(), &wr);
    tblayout::Box b = CloseButtonRect();
    const int x = S.X - wr.left, y = S.Y - wr.top;
    return x >= b.l && x < b.r && y >= b.t && y < b.b;
}

// Docked, the only non-client hit is the close button, and only while dragging is allowed;
// everything else is client, so MouseDown sees the presses that start a drag. Floating,
// tblayout::FloatingHitTest decides in window coordinates, and each of its results maps to one
// system hit code.
LRESULT TCustomToolWindow97::HitTest(int SX, int SY) {
    RECT wr{};
    GetWindowRect(Handle(), &wr);
    if (dock_) {
        if (close_button_when_docked_ && dock_->AllowDrag() && OnCloseButton({SX, SY})) return HTCLOSE;
        return HTCLIENT;
    }
    using tblayout::Hit;
    Hit h = tblayout::FloatingHitTest({SX - wr.left, SY - wr.top}, Width(), Height(), FrameWidth(), CaptionHeight(),
                                      show_caption_, close_button_, resizable_, corner_sizing_, FrameHeight());
    switch (h) {
        case Hit::Close: return HTCLOSE;
        case Hit::Left: return HTLEFT;
        case Hit::Right: return HTRIGHT;
        case Hit::Top: return HTTOP;
        case Hit::TopLeft: return HTTOPLEFT;
        case Hit::TopRight: return HTTOPRIGHT;
        case Hit::Bottom: return HTBOTTOM;
        case Hit::BottomLeft: return HTBOTTOMLEFT;
        case Hit::BottomRight: return HTBOTTOMRIGHT;
        default: return HTCLIENT;
    }
}

void TCustomToolWindow97::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_NCCALCSIZE: {
            auto* r = reinterpret_cast<RECT*>(m.LParam);
            // Docked: 2 pixels come off each side, and the handle comes off the top on a vertical
            // dock or the left otherwise. Floating: the frame comes off each side and the caption
            // off the top.
            if (dock_) {
                InflateRect(r, -2, -2);
                if (dock_->AllowDrag()) {
                    const int h = tblayout::HandleLength(static_cast<tblayout::Grip>(drag_handle_style_),
                                                         close_button_when_docked_);
                    (dock_->Orientation() == TBarOrientation::Vertical ? r->top : r->left) += h;
                }
            } else {
                InflateRect(r, -FrameWidth(), -FrameHeight());
                if (show_caption_) r->top += CaptionHeight();
            }
            // Client sizes never go negative.
            if (r->right < r->left) r->right = r->left;
            if (r->bottom < r->top) r->bottom = r->top;
            m.Result = 0;
            return;
        }
        case WM_NCPAINT:
            // The frame is drawn only by PaintNC; the system's own frame drawing is not called.
            PaintNonClient(Handle(), reinterpret_cast<HRGN>(m.WParam), [this](HDC dc) { PaintNC(dc); });
            m.Result = 0;
            return;
        case WM_NCACTIVATE:
            // Returning 1 lets the activation change go on while the system draws nothing. A
            // floating frame repaints itself, which picks up inactive_caption_.
            m.Result = 1;
            if (!dock_ && HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
            return;
        case WM_PRINT:
            m.Result = AnswerPrintMessage(Handle(), m.WParam, m.LParam, [this](HWND, HDC dc) { PaintNC(dc); });
            return;
        case WM_PRINTCLIENT:
            AnswerPrintClientMessage(this, m);
            return;
        case CM_COLORCHANGED:
        case CM_SYSCOLORCHANGE:
        case WM_PALETTECHANGED:
            // The frame is drawn in the window's colours too.
            TCustomControl::WndProc(m);
            if (!HandleAllocated()) return;
            if (dock_) {
                InvalidateRect(Handle(), nullptr, TRUE);
                InvalidateDockedNC();
            } else {
                RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
            }
            return;
        case WM_PAINTDOCKEDNC:
            // Handles the repaint posted by InvalidateDockedNC; a window that is floating by then
            // ignores it.
            if (dock_) {
                HDC dc = GetWindowDC(Handle());
                PaintDockedNC(dc);
                ReleaseDC(Handle(), dc);
            }
            return;
        case WM_ERASEBKGND: {
            RECT cr{};
            GetClientRect(Handle(), &cr);
            POINT co{0, 0};
            ::ClientToScreen(Handle(), &co);
            // Docked on a dock that shares its background, the client is filled from that
            // background using the client's screen origin; otherwise erasing falls to the default.
            if (FillWithDockBackground(reinterpret_cast<HDC>(m.WParam), cr, co)) {
                m.Result = 1;
                return;
            }
            break;
        }
        case WM_NCHITTEST:
            m.Result = HitTest(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
            return;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            // The close button is tracked here, on a press and a double click alike.
            if (m.WParam == HTCLOSE) {
                TrackCloseButton();
                return;
            }
            // Hit codes HTLEFT to HTBOTTOMRIGHT run in the same order as the sizing handles, so
            // HTLEFT gives handle 0 and HTBOTTOMRIGHT gives 7. Docked windows are never sized this
            // way.
            if (m.WParam >= HTLEFT && m.WParam <= HTBOTTOMRIGHT && !dock_) {
                static const int handles[] = {0, 1, 2, 3, 4, 5, 6, 7};
                BeginSizing(handles[m.WParam - HTLEFT]);
                return;
            }
            break;
        case WM_MOUSEACTIVATE:
            // A click does not activate a floating bar; the bar comes to the top of the order
            // instead.
            if (!dock_) {
                m.Result = MA_NOACTIVATE;
                SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                // The click goes on to the bar; the keyboard stays with the
                // form (a document's frame, the document coming to the top).
                if (floating_mode_ == fmOnTopOfParentForm && activate_parent_) {
                    TCustomForm* mdi = MDIParentForm();
                    if (mdi && mdi->HandleAllocated() && GetActiveWindow() != mdi->Handle())
                        SetActiveWindow(mdi->Handle());
                    if (float_form_ && float_form_ != mdi && float_form_->HandleAllocated())
                        BringWindowToTop(float_form_->Handle());
                }
                return;
            }
            break;
        case WM_ENABLE:
            // A disabled window, as under a modal dialog, loses its topmost state and an enabled
            // one regains it (see UpdateTopmost).
            TCustomControl::WndProc(m);
            UpdateTopmost();
            return;
        case WM_PLACEABOVEOWNER:
            // The flag is cleared first, so another post can be queued while the checks run.
            place_above_posted_ = false;
            // The platform may restack the form a moment after activating
            // it, without a message to anyone (Wine does, on the display
            // server's answer): the window looks again for a short while.
            place_above_checks_ = kPlaceAboveChecks;
            SetTimer(Handle(), kPlaceAboveTimer, kPlaceAboveEveryMs, nullptr);
            [[fallthrough]];
        case WM_TIMER:
            // The fallthrough runs one check at once without counting it. Each timer tick then
            // counts down, and the timer stops at 0, so 20 checks at 50 ms end after about a
            // second.
            if (m.Msg == WM_TIMER && m.WParam != kPlaceAboveTimer) break;
            if (m.Msg == WM_TIMER && --place_above_checks_ <= 0) KillTimer(Handle(), kPlaceAboveTimer);
            if (!dock_ && floating_mode_ == fmOnTopOfParentForm && IsWindowVisible(Handle())) {
                // Over the active form nothing of the program's can lie
                // between: the top of the order is just above the form.
                HWND owner = GetWindow(Handle(), GW_OWNER);
                if (owner && GetActiveWindow() == owner)
                    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                else
                    PlaceAboveOwner(false);
            }
            return;
        case WM_ACTIVATE:
            // Docked windows and windows in the designer skip this handling.
            if (!dock_ && !ComponentState().contains(csDesigning)) {
                TCustomForm* mdi = MDIParentForm();
                HWND form = mdi && mdi->HandleAllocated() ? mdi->Handle() : nullptr;
                const bool active = LOWORD(m.WParam) != WA_INACTIVE;
                // The form's caption stays lit while its tool window is active.
                if (form) SendMessageA(form, WM_NCACTIVATE, active, 0);
                TCustomControl::WndProc(m);
                if (!active) return;
                // The keyboard belongs to the form: the activation goes back to it.
                if (!IsWindowVisible(Handle()))
                    PassActivationOn();
                else if (form && reinterpret_cast<HWND>(m.LParam) != form)
                    SetActiveWindow(form);
                return;
            }
            break;
        case WM_GETMINMAXINFO: {
            auto* mm = reinterpret_cast<MINMAXINFO*>(m.LParam);
            // Any size from 1 x 1 up to 32767 x 32767 may be tracked, so the window's own sizing
            // code sets the limits.
            mm->ptMinTrackSize = {1, 1};
            mm->ptMaxTrackSize = {32767, 32767};
            m.Result = 0;
            return;
        }
        case WM_MOVE:
            TCustomControl::WndProc(m);
            // The moved bits carry tiles that no longer line up with the dock's.
            if (dock_ && dock_->BarsUseBackground()) {
                InvalidateRect(Handle(), nullptr, TRUE);
                InvalidateDockedNC();
            }
            // An OnMove from a move is held back while ChangeParent runs (move_event_count_) and
            // while loading.
            if (OnMove && move_event_count_ == 0 && !ComponentState().contains(csLoading)) OnMove(this);
            return;
        case CM_TEXTCHANGED:
            TCustomControl::WndProc(m);
            // The floating caption shows the text, so a text change repaints the frame.
            if (!dock_ && HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
            return;
        case WM_CLOSE:
            // Docked windows take the default handling.
            if (!dock_) {
                // Over a document it is the frame that closes, as with the
                // frame's own close box; the document under the bar stays.
                TCustomForm* mdi = MDIParentForm();
                if (mdi && mdi->HandleAllocated()) PostMessageA(mdi->Handle(), WM_CLOSE, 0, 0);
                return;
            }
            break;
        default: break;
    }
    TCustomControl::WndProc(m);
}

// A left press on the bar itself starts a drag, or toggles docking on a double click. Presses on a
// child control not marked transparent belong to that control, and a docked bar ignores them on a
// dock that does not allow dragging.
void TCustomToolWindow97::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    if (dock_ && !dock_->AllowDrag()) return;
    TControl* c = ControlAtPos({X, Y}, true);
    if (c && !ChildControlTransparent(c)) return;
    if (Shift.contains(ssDouble)) {
        ToggleDocked();
        return;
    }
    BeginMoving(X, Y);
}

void TCustomToolWindow97::ToggleDocked() {
    if (dock_) {
        // Undocking needs dmCanFloat. The window floats over its owner form and is then moved back
        // onto the work area if any part of it lies off that area.
        if (dock_mode_ != dmCanFloat) return;
        RECT wr{};
        GetWindowRect(Handle(), &wr);
        // A floating position of 0,0 counts as never set, so the window floats where it sits now.
        if (floating_pos_.X == 0 && floating_pos_.Y == 0) floating_pos_ = {wr.left, wr.top};
        TAliveToken alive = AliveToken();
        SetDockedTo(nullptr);
        // The alive check guards against a handler freeing the window during the change.
        if (alive.Alive()) MoveOnScreen(false);
        return;
    }
    // Redocking prefers the last dock; failing that, the default dock is used at row 0 and a
    // negative position.
    if (last_dock_) {
        SetDockedTo(last_dock_);
    } else if (default_dock_) {
        dock_row_ = 0;
        dock_pos_ = -8;
        SetDockedTo(default_dock_);
    }
}

// OnCloseQuery can veto by clearing its flag. Otherwise the window hides and OnClose runs, unless
// a handler has freed the window.
void TCustomToolWindow97::CloseClicked() {
    TAliveToken alive = AliveToken();
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    if (!alive.Alive() || !can) return;
    SetVisible(false);
    if (alive.Alive() && OnClose) OnClose(this);
}

}  // namespace bramble
