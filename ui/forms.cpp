/*
 * Implements top-level forms, the hint window, the application object with its message loop, the
 * screen object, shared per-thread system hooks and the start-up objects that create the two
 * globals. Forms add themselves to Screen's form list when built and remove themselves from it,
 * and from the application's main-form slot, when destroyed. ProcessMessage passes each queued
 * message to OnMessage, cancels a showing hint on input, routes key messages to the owning control
 * as CN_ notifications, and dispatches the rest; Idle runs when the queue is empty. ShowModal and
 * ExecuteModal nest that loop until modal_result_ is set. Hints run on two timers of the
 * application's utility window: NoteMouseControl starts the show timer, and HintTimerExpired shows
 * the hint and starts the hide timer.
 */
#include "ui/forms.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "ui/actions.h"
#include "ui/dialogs.h"
#include "ui/menus.h"
#include "ui/msgdlg.h"

namespace bramble {

// Set by the start-up object and reset to null by DoneApplication; most uses here test it for null
// first.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {



using UtilMethod = std::function<void(TMessage&)>;

// The std::function kept in GWLP_USERDATA receives each message as a TMessage. Before AllocateHWnd
// stores it, that is during CreateWindowExA, and after DeallocateHWnd clears it, messages go to
// DefWindowProcA. An exception from the callback goes to HandleCallbackException instead of
// leaving through the system's callback, and the result is then whatever m.Result held.
LRESULT CALLBACK UtilWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* f = reinterpret_cast<UtilMethod*>(GetWindowLongPtrA(h, GWLP_USERDATA));
    if (!f) return DefWindowProcA(h, msg, w, l);
    // Result starts at 0, so a callback that never sets it answers 0.
    TMessage m{msg, w, l, 0};
    try {
        (*f)(m);
    } catch (...) {
        HandleCallbackException(nullptr);
    }
    return m.Result;
}

const char* const kUtilClass = "Bramble.UtilWindow";

// Timer ids on the application's utility window: the show timer waits out the hint pause, and the
// hide timer the time a hint stays up.
enum : UINT_PTR { kHintShowTimer = 1, kHintHideTimer = 2 };

}  // namespace

// Creates a hidden, zero-size popup tool window whose messages go to Method. The class is
// registered on the first call only; if registration fails it throws and leaves registered false,
// so the next call tries again. The heap copy of Method belongs to the window until DeallocateHWnd
// frees it.
HWND AllocateHWnd(std::function<void(TMessage& Message)> Method) {
    static bool registered = false;
    HINSTANCE inst = GetModuleHandleA(nullptr);
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = UtilWndProc;
        wc.hInstance = inst;
        wc.lpszClassName = kUtilClass;
        if (!RegisterClassExA(&wc)) throw EOutOfResources(SWindowClass);
        registered = true;
    }
    HWND h = CreateWindowExA(WS_EX_TOOLWINDOW, kUtilClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, nullptr);
    if (!h) throw EOutOfResources(SWindowCreate);
    // Stored only after creation, so the messages sent during CreateWindowExA reach DefWindowProcA
    // and not the callback.
    SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new UtilMethod(std::move(Method))));
    return h;
}

// The pointer is cleared before DestroyWindow, so WM_DESTROY and any later message fall to the
// default procedure and never reach the callback being freed. A null window is ignored.
void DeallocateHWnd(HWND Wnd) {
    if (!Wnd) return;
    auto* f = reinterpret_cast<UtilMethod*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
    SetWindowLongPtrA(Wnd, GWLP_USERDATA, 0);
    DestroyWindow(Wnd);
    delete f;
}

// The walk starts with the control itself, so a form passed in returns itself; null when no form
// is on the parent chain.
TCustomForm* GetParentForm(const TControl* Control) {
    for (const TControl* c = Control; c; c = c->Parent())
        if (auto* f = dynamic_cast<const TCustomForm*>(c)) return const_cast<TCustomForm*>(f);
    return nullptr;
}

TCustomForm* GetWorkingForm(const TControl* Control) {
    TCustomForm* f = GetParentForm(Control);
    return f ? f->WorksFor() : nullptr;
}

// Only the first '|' splits: "Open|Opens a file" gives "Open"; a hint with no bar is its own short
// and long hint.
std::string GetShortHint(const std::string& Hint) {
    size_t p = Hint.find('|');
    return p == std::string::npos ? Hint : Hint.substr(0, p);
}

// "Open|Opens a file" gives "Opens a file"; "a|b|c" gives "b|c".
std::string GetLongHint(const std::string& Hint) {
    size_t p = Hint.find('|');
    return p == std::string::npos ? Hint : Hint.substr(p + 1);
}

// Border style and icons are set before SetClientSize: without a handle ClientRect measures the
// frame from the current border settings, so the client size comes out right for the dialog frame.
void SetDialogFrame(TForm& Form, const std::string& Name, const std::string& Caption, TPosition Position,
                    int ClientWidth, int ClientHeight) {
    Form.SetName(Name);
    Form.SetCaption(Caption);
    Form.SetBorderStyle(bsDialog);
    Form.SetBorderIcons({biSystemMenu});
    Form.SetPosition(Position);
    Form.SetClientSize(ClientWidth, ClientHeight);
    Form.Font().SetName("MS Sans Serif");
}

// ---- TCustomForm --------------------------------------------------------------------------

// The application object a form belongs to: its owner when that is one.
static TApplication* AppOf(TCustomForm* f) {
    if (auto* a = dynamic_cast<TApplication*>(f->Owner())) return a;
    // May be null once DoneApplication has run.
    return Application;
}

// fsCreating and the loading state begun here both end in AfterConstruction. The form starts
// hidden, with the button face colour and a 320x240 frame, and joins Screen's form list; the
// destructor takes it out again.
TCustomForm::TCustomForm(TComponent* AOwner)
    : TWinControl(AOwner), canvas_(std::make_unique<TControlCanvas>(this)) {
    form_state_.insert(fsCreating);
    // Controls made in the derived constructor are loading until
    // AfterConstruction tells them Loaded().
    BeginLoading();
    // Set directly: SetVisible would run the show and hide steps on a half-made form.
    visible_ = false;
    parent_color_ = false;
    SetColor(clBtnFace);
    SetParentFont(false);
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    SetBounds(0, 0, 320, 240);
    if (Application) Application->AddForm(this);
    if (Screen) Screen->forms_.push_back(this);
}

// The menu is detached first so it neither points at this window nor notifies this form again. The
// form then leaves Screen's list, Screen's active-form slot and the application's main-form slot
// before its window goes.
TCustomForm::~TCustomForm() {
    Destroying();
    if (menu_) {
        menu_->SetWindowHandle(nullptr);
        menu_->RemoveFreeNotification(this);
        menu_ = nullptr;
    }
    if (Screen) {
        auto& l = Screen->forms_;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
        if (Screen->active_form_ == this) Screen->active_form_ = nullptr;
    }
    if (Application) Application->RemoveForm(this);
    active_control_ = nullptr;
    DestroyHandle();
}

// Runs once: fsCreating is erased here, so the call SetVisible makes for an early show and the
// normal call after construction do not both fire OnCreate. Controls get Loaded() before OnCreate,
// so the handler sees them loaded.
void TCustomForm::AfterConstruction() {
    if (!form_state_.contains(fsCreating)) return;
    LoadedAll();
    form_state_.erase(fsCreating);
    DoCreate();
}

// Runs once, guarded by destroy_fired_. An exception from OnDestroy is reported and not passed on,
// so the window is destroyed either way. Free and the application's destructor call it before
// delete, so OnDestroy sees the form whole.
void TCustomForm::BeforeDestruction() {
    if (destroy_fired_) return;
    destroy_fired_ = true;
    try {
        DoDestroy();
    } catch (...) {
        HandleCallbackException(this);
    }
    Destroying();
    DestroyHandle();
}

// A null form is ignored; OnDestroy runs before any destructor.
void TCustomForm::Free(TCustomForm* Form) {
    if (!Form) return;
    Form->BeforeDestruction();
    delete Form;
}

void TCustomForm::DoCreate() {
    if (!OnCreate) return;
    // A failing create handler is an error like any other: the user sees it
    // and the form, made as far as the handler got, stays.
    try {
        OnCreate(this);
    } catch (...) {
        TApplication* app = AppOf(this);
        // With no application object the exception goes on to whoever made the form.
        if (!app) throw;
        app->HandleException(this, std::current_exception());
    }
}

void TCustomForm::DoDestroy() {
    if (OnDestroy) OnDestroy(this);
}

void TCustomForm::DoShow() {
    if (OnShow && !Silent()) OnShow(this);
}

void TCustomForm::DoHide() {
    if (OnHide && !Silent()) OnHide(this);
}

void TCustomForm::Activate() {
    if (OnActivate && !Silent()) OnActivate(this);
}

void TCustomForm::Deactivate() {
    if (OnDeactivate && !Silent()) OnDeactivate(this);
}

// Action comes in as the caller set it (caHide from Close and CloseModal); the handler may change
// it.
void TCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose && !Silent()) OnClose(this, Action);
}

// A form is a top-level window: child, visible and tab-stop bits are dropped and the extended
// style is rebuilt from the border settings alone. Context help is added only with a small border
// or when no minimize or maximize box was set: bsSizeable with biSystemMenu, biMinimize and biHelp
// gets a minimize box and no help button.
void TCustomForm::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    P.Style &= ~(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    P.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    P.ExStyle = 0;
    switch (border_style_) {
        case bsNone: P.Style |= WS_POPUP; break;
        case bsSingle:
        case bsToolWindow: P.Style |= WS_CAPTION | WS_BORDER; break;
        case bsSizeable:
        case bsSizeToolWin: P.Style |= WS_CAPTION | WS_THICKFRAME; break;
        case bsDialog:
            P.Style |= WS_POPUP | WS_CAPTION;
            P.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
            break;
    }
    if (border_style_ == bsToolWindow || border_style_ == bsSizeToolWin) P.ExStyle |= WS_EX_TOOLWINDOW;
    if (border_style_ != bsNone && border_icons_.contains(biSystemMenu)) {
        P.Style |= WS_SYSMENU;
        bool small = border_style_ == bsDialog || border_style_ == bsToolWindow || border_style_ == bsSizeToolWin;
        if (!small) {
            if (border_icons_.contains(biMinimize)) P.Style |= WS_MINIMIZEBOX;
            if (border_icons_.contains(biMaximize)) P.Style |= WS_MAXIMIZEBOX;
        }
        if (border_icons_.contains(biHelp) && (small || !(P.Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))))
            P.ExStyle |= WS_EX_CONTEXTHELP;
    }
    if (form_style_ == fsStayOnTop) P.ExStyle |= WS_EX_TOPMOST;
    // CW_USEDEFAULT lets the system pick the place.
    if (position_ == poDefault) P.X = P.Y = static_cast<int>(CW_USEDEFAULT);
    // Forms other than the main one belong to it (or to the application's
    // window), so they stay above it and leave the task bar alone.
    if (!ParentWindow()) {
        TCustomForm* mf = Application ? Application->MainForm() : nullptr;
        if (mf && mf != this && mf->HandleAllocated())
            P.WndParent = mf->Handle();
        else if (mf != this && Application)
            P.WndParent = Application->Handle();
        else
            P.WndParent = nullptr;
    }
    // CS_DBLCLKS makes the system send double-click messages to the form.
    P.WindowClass.style = CS_DBLCLKS;
    P.WindowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
}

// A recreated window comes without icon and menu, so both are put back after each creation.
void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    if (!icon_.Empty()) SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Handle()));
    UpdateMenu();
}

// Also tells the menu which window shows it. Without a handle nothing happens; CreateWnd applies
// the menu later.
void TCustomForm::UpdateMenu() {
    if (!HandleAllocated()) return;
    if (menu_) {
        menu_->SetWindowHandle(Handle());
        ::SetMenu(Handle(), menu_->Handle());
    } else {
        ::SetMenu(Handle(), nullptr);
    }
}

// Without a window the frame is measured with AdjustWindowRectEx from the same CreateParams the
// window would get, a menu counting as one menu bar. If the frame adds 16 across and 39 down, a
// 320x240 form reports a 304x201 client area; each side stops at 0.
TRect TCustomForm::ClientRect() {
    if (HandleAllocated()) return TWinControl::ClientRect();
    TCreateParams P;
    CreateParams(P);
    RECT r{0, 0, 0, 0};
    AdjustWindowRectEx(&r, P.Style, menu_ != nullptr, P.ExStyle);
    return Rect(0, 0, std::max<int>(0, Width() - (r.right - r.left)), std::max<int>(0, Height() - (r.bottom - r.top)));
}

// Adds the present frame size to the request and keeps the position: with a 320x240 form and a
// 304x201 client, asking for 400x300 sets 416x339.
void TCustomForm::SetClientSize(int W, int H) {
    TRect c = ClientRect();
    SetBounds(Left(), Top(), W + (Width() - c.Width()), H + (Height() - c.Height()));
}

// Border styles take effect only when the window is made, hence the recreate.
void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
    if (v == border_style_) return;
    border_style_ = v;
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
    if (v == border_icons_) return;
    border_icons_ = v;
    RecreateWnd();
}

// Unlike the border settings, topmost is switched on the live window without recreating it.
void TCustomForm::SetFormStyle(TFormStyle v) {
    if (v == form_style_) return;
    form_style_ = v;
    if (HandleAllocated())
        SetWindowPos(Handle(), v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Read from the window while it is shown; otherwise the stored state, which SetVisible uses at the
// next show.
TWindowState TCustomForm::WindowState() const {
    if (HandleAllocated() && Visible()) {
        HWND h = const_cast<TCustomForm*>(this)->Handle();
        if (IsIconic(h)) return wsMinimized;
        if (IsZoomed(h)) return wsMaximized;
        return wsNormal;
    }
    return window_state_;
}

// Always stored; applied at once only to a shown window.
void TCustomForm::SetWindowState(TWindowState v) {
    window_state_ = v;
    if (HandleAllocated() && Visible())
        ShowWindow(Handle(), v == wsMinimized ? SW_MINIMIZE : v == wsMaximized ? SW_MAXIMIZE : SW_RESTORE);
}

// The free notification lets Notification clear menu_ if the menu is deleted first.
void TCustomForm::SetMenu(TMainMenu* v) {
    if (v == menu_) return;
    if (menu_) {
        menu_->SetWindowHandle(nullptr);
        menu_->RemoveFreeNotification(this);
    }
    menu_ = v;
    if (v) v->FreeNotification(this);
    UpdateMenu();
}

// A menu being freed is dropped; the window's menu is cleared unless the form itself is being
// destroyed.
void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == menu_) {
        menu_ = nullptr;
        if (HandleAllocated() && !ComponentState().contains(csDestroying)) ::SetMenu(Handle(), nullptr);
    }
}

// Runs once per form (placed_). poOwnerFormCenter centres over the owner when it is a form, else
// over the main form; poMainFormCenter always over the main form. An invisible target or the form
// itself means the screen's work area instead: a 320x240 form on a 0,0,1024,768 work area goes to
// 352,264. Other positions keep the bounds.
void TCustomForm::PlaceWindow() {
    if (placed_) return;
    placed_ = true;
    TRect area = Screen ? Screen->WorkAreaRect() : Rect(0, 0, 640, 480);
    TCustomForm* over = nullptr;
    if (position_ == poMainFormCenter || position_ == poOwnerFormCenter) {
        over = dynamic_cast<TCustomForm*>(Owner());
        if (!over || position_ == poMainFormCenter) over = Application ? Application->MainForm() : nullptr;
        if (over == this || (over && !over->Visible())) over = nullptr;
    }
    if (position_ == poScreenCenter || ((position_ == poMainFormCenter || position_ == poOwnerFormCenter) && !over)) {
        SetBounds(area.Left + (area.Width() - Width()) / 2, area.Top + (area.Height() - Height()) / 2, Width(),
                  Height());
    } else if (over) {
        SetBounds(over->Left() + (over->Width() - Width()) / 2, over->Top() + (over->Height() - Height()) / 2,
                  Width(), Height());
    }
}

// fsShowing makes a visibility change from inside OnShow or OnHide throw; it is cleared on every
// exit, exceptions included. OnShow runs before the window exists, so the handler can still change
// size or state.
void TCustomForm::SetVisible(bool v) {
    if (form_state_.contains(fsShowing)) throw EInvalidOperation(SVisibleChanged);
    if (v == Visible()) {
        // Showing a shown form only raises it to the top.
        if (v && HandleAllocated()) SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    // A form shown before AfterConstruction is finished first.
    if (v && ComponentState().contains(csLoading)) AfterConstruction();
    form_state_.insert(fsShowing);
    try {
        if (v) {
            DoShow();
            visible_ = true;
            HandleNeeded();
            // Placed before ShowWindow, so the window first appears where it stays.
            PlaceWindow();
            int cmd = window_state_ == wsMaximized ? SW_SHOWMAXIMIZED
                      : window_state_ == wsMinimized ? SW_SHOWMINIMIZED
                                                     : SW_SHOWNORMAL;
            ShowWindow(Handle(), cmd);
            if (form_style_ == fsStayOnTop)
                SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        } else {
            DoHide();
            visible_ = false;
            if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
        }
    } catch (...) {
        form_state_.erase(fsShowing);
        throw;
    }
    form_state_.erase(fsShowing);
}

// Also asks for the foreground, which SetVisible alone does not.
void TCustomForm::Show() {
    SetVisible(true);
    if (HandleAllocated()) SetForegroundWindow(Handle());
}

void TCustomForm::Hide() { SetVisible(false); }

bool TCustomForm::CanFocus() const { return Visible() && Enabled() && HandleAllocated(); }

// Focus goes back to the remembered control when it can take it, else to the form window. Throws
// for a hidden, disabled or windowless form.
void TCustomForm::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation(SCannotFocus);
    SetForegroundWindow(Handle());
    if (active_control_ && active_control_->CanFocus())
        ::SetFocus(active_control_->Handle());
    else
        ::SetFocus(Handle());
}

// Only a control inside the form is accepted. Focus moves at once only while the form is active;
// otherwise the control is remembered and WM_ACTIVATE focuses it.
void TCustomForm::SetActiveControl(TWinControl* v) {
    if (v == active_control_) return;
    if (v && (v == this || !ContainsControl(v))) throw EInvalidOperation(SCannotFocus);
    active_control_ = v;
    if (v && active_ && v->CanFocus()) ::SetFocus(v->Handle());
}

// The form itself is never remembered as its own active control.
void TCustomForm::FocusChanged(TWinControl* Control) {
    if (Control == this) return;
    active_control_ = Control;
}

// Cleared when the control leaving is the active one or contains it.
void TCustomForm::ControlGone(TWinControl* Control) {
    if (active_control_ && (active_control_ == Control || Control->ContainsControl(active_control_)))
        active_control_ = nullptr;
}

// Starts from the last index of CurControl in the tab-order list; a null or unknown control starts
// at the end going forward, so the first step wraps to index 0, or at 0 going back, giving index
// n-1. Each control is tried at most once, skipping the current one, controls without tab stop
// when CheckTabStop is set, and controls that cannot take focus. With three controls and the
// current one at index 2, forward lands on index 0.
void TCustomForm::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return;
    int n = static_cast<int>(list.size());
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[static_cast<size_t>(i)] == CurControl) start = i;
    if (start < 0) start = GoForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c == CurControl) continue;
        if (CheckTabStop && !c->TabStop()) continue;
        if (!c->CanFocus()) continue;
        c->SetFocus();
        return;
    }
}

// Only the main menu is asked, and a zero shortcut never matches.
bool TCustomForm::IsShortCut(WORD Key, TShiftState Shift) {
    TShortCut sc = ShortCut(Key, Shift);
    return menu_ && sc && menu_->IsShortCut(sc);
}

// The handler consumes a key by setting it to 0; true then tells the caller the key is taken.
bool TCustomForm::PreviewKeyDown(WORD& Key, TShiftState Shift) {
    if (OnKeyDown && !Silent()) OnKeyDown(this, Key, Shift);
    return Key == 0;
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery && !Silent()) OnCloseQuery(this, can);
    return can;
}

// In a modal form Close only sets mrCancel; the modal loop then runs CloseModal, which asks
// CloseQuery and OnClose. Otherwise OnClose starts from caHide and caNone stops everything.
// Closing the main form ends the application whatever other action was chosen; caFree leads to
// Release.
void TCustomForm::Close() {
    if (form_state_.contains(fsModal)) {
        modal_result_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    TApplication* app = AppOf(this);
    if (app && app->MainForm() == this) {
        app->Terminate();
    } else if (action == caHide) {
        Hide();
    } else if (action == caMinimize) {
        SetWindowState(wsMinimized);
    } else {
        Release();
    }
}

// Deletion is posted so the form outlives the message being handled; without a window nothing
// happens.
void TCustomForm::Release() {
    if (HandleAllocated()) PostMessageA(Handle(), CM_RELEASE, 0, 0);
}

// Throws for a visible, disabled or already modal form. When a modal interceptor is set it
// produces the result instead of a message loop; fsModal is held around its call, and the alive
// token keeps the form's members untouched if the form was deleted meanwhile.
int TCustomForm::ShowModal() {
    if (Visible() || !Enabled() || form_state_.contains(fsModal)) throw EInvalidOperation(SShowModalVisible);
    if (TModalInterceptor* i = ModalInterceptor()) {
        modal_result_ = mrNone;
        form_state_.insert(fsModal);
        TAliveToken alive = AliveToken();
        int r;
        try {
            r = i->ShowModal(this);
        } catch (...) {
            if (alive.Alive()) form_state_.erase(fsModal);
            throw;
        }
        if (alive.Alive()) {
            form_state_.erase(fsModal);
            modal_result_ = r;
            if (Visible()) Hide();
        }
        return r;
    }
    return ExecuteModal();
}

namespace {
// The window to leave alone and the windows disabled, kept so they can be enabled again.
struct TaskWindows {
    HWND skip;
    std::vector<HWND> disabled;
};
// Disables each visible, enabled window of the thread except skip. CallGuarded reports an
// exception and answers TRUE, so the enumeration goes on.
BOOL CALLBACK DisableTaskWindow(HWND h, LPARAM l) {
    auto* t = reinterpret_cast<TaskWindows*>(l);
    return CallGuarded(nullptr, TRUE, [&] {
        if (h != t->skip && IsWindowVisible(h) && IsWindowEnabled(h)) {
            t->disabled.push_back(h);
            EnableWindow(h, FALSE);
        }
        return TRUE;
    });
}
}  // namespace

// Disables, for the object's lifetime, every visible enabled top-level window of the thread except
// Skip, and remembers the active window; the destructor enables those still existing and activates
// the remembered window again.
TTaskWindowsLock::TTaskWindowsLock(HWND Skip) : was_active_(GetActiveWindow()) {
    TaskWindows tw{Skip, {}};
    EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&tw));
    disabled_ = std::move(tw.disabled);
}

TTaskWindowsLock::~TTaskWindowsLock() {
    for (HWND h : disabled_)
        if (IsWindow(h)) EnableWindow(h, TRUE);
    if (was_active_ && IsWindow(was_active_)) SetActiveWindow(was_active_);
}

// Nests the message loop until modal_result_ leaves mrNone. Termination of the application turns
// the result into mrCancel; a form deleted inside a message breaks the loop and returns mrCancel
// without touching members.
int TCustomForm::ExecuteModal() {
    if (Visible() || !Enabled()) throw EInvalidOperation(SShowModalVisible);
    // A control holding the mouse capture would go on getting mouse input under the dialog.
    if (HWND cap = GetCapture()) {
        SendMessageA(cap, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    TAliveToken alive = AliveToken();
    HandleNeeded();
    form_state_.insert(fsModal);
    HWND was_active = GetActiveWindow();
    TaskWindows tw{Handle(), {}};
    EnumThreadWindows(GetCurrentThreadId(), DisableTaskWindow, reinterpret_cast<LPARAM>(&tw));
    // The windows the dialog disabled take input again before it hides:
    // hiding the active window activates the next one that can be, and a
    // disabled owner would hand the foreground to another program.
    auto enable = [&] {
        for (HWND h : tw.disabled)
            if (IsWindow(h)) EnableWindow(h, TRUE);
        tw.disabled.clear();
    };
    auto finish = [&] {
        if (alive.Alive()) form_state_.erase(fsModal);
        if (was_active && IsWindow(was_active)) SetActiveWindow(was_active);
    };
    try {
        Show();
        modal_result_ = mrNone;
        do {
            Application->HandleMessage();
            // The form may have been deleted by a message it handled, for instance CM_RELEASE.
            if (!alive.Alive()) break;
            if (Application->Terminated())
                modal_result_ = mrCancel;
            else if (modal_result_ != mrNone)
                CloseModal();
        } while (modal_result_ == mrNone);
        enable();
        if (alive.Alive()) Hide();
    } catch (...) {
        // Let the other windows take input again before the caller decides.
        enable();
        if (alive.Alive() && Visible()) {
            try {
                Hide();
            } catch (...) {
            }
        }
        finish();
        throw;
    }
    finish();
    return alive.Alive() ? modal_result_ : mrCancel;
}

// A refused close puts modal_result_ back to mrNone, so the loop goes on; caFree also posts the
// form's release; any other action keeps the result and the loop ends.
void TCustomForm::CloseModal() {
    TCloseAction action = caNone;
    if (CloseQuery()) {
        action = caHide;
        DoClose(action);
    }
    switch (action) {
        case caNone: modal_result_ = mrNone; break;
        case caFree: Release(); break;
        default: break;
    }
}

// The canvas borrows the caller's DC only for OnPaint: Detach resets the handle on every exit,
// exceptions included, so the canvas never keeps it. FreeHandle first drops any context it already
// held.
void TCustomForm::PaintWindow(HDC DC) {
    canvas_->FreeHandle();
    canvas_->SetHandle(DC);
    struct Detach {
        TCanvas& c;
        ~Detach() { c.SetHandle(nullptr); }
    } detach{*canvas_};
    canvas_->Font().Assign(Font());
    canvas_->Brush().SetColor(Color());
    if (OnPaint && !Silent()) OnPaint(this);
}

void TCustomForm::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_ACTIVATE: {
            // Inactive versus active is read from the low word; a nonzero high word means the form
            // is minimized, and then focus is left alone.
            bool on = LOWORD(m.WParam) != WA_INACTIVE;
            DefaultHandler(m);
            if (on) {
                active_ = true;
                form_state_.insert(fsActivated);
                if (Screen) Screen->active_form_ = this;
                if (!HIWORD(m.WParam)) {
                    // The remembered control gets focus back; with none remembered the first tab
                    // stop is focused.
                    if (active_control_ && active_control_->CanFocus())
                        ::SetFocus(active_control_->Handle());
                    else if (!active_control_)
                        SelectNext(nullptr, true, true);
                }
                Activate();
            } else {
                active_ = false;
                Deactivate();
            }
            return;
        }
        case WM_ACTIVATEAPP:
            DefaultHandler(m);
            if (Application) Application->AppActivated(m.WParam != 0);
            return;
        // Routed through Close so OnCloseQuery and OnClose decide; the default handling, which
        // would destroy the window, is not run.
        case WM_CLOSE:
            Close();
            return;
        // Posted by Release. The form is deleted here, so nothing after this may touch its
        // members.
        case CM_RELEASE:
            Free(this);
            return;
        case CM_DIALOGKEY: {
            WORD key = static_cast<WORD>(m.WParam);
            TShiftState shift = KeyboardShiftState();
            // Tab without Alt or Ctrl moves focus, backward with Shift; Result 1 marks the key
            // handled.
            if (key == VK_TAB && !shift.contains(ssAlt) && !shift.contains(ssCtrl)) {
                SelectNext(active_control_, !shift.contains(ssShift), true);
                m.Result = 1;
                return;
            }
            break;  // Enter, Escape and the rest go to the controls
        }
        case WM_COMMAND:
            // A zero lParam and zero notification code mark a menu command. The main menu
            // dispatches it first; otherwise any menu item with that command id is clicked.
            if (m.LParam == 0 && HIWORD(m.WParam) == 0) {
                UINT id = LOWORD(m.WParam);
                if ((menu_ && menu_->DispatchCommand(id)) || [&] {
                        TMenuItem* it = FindMenuItemByCommand(id);
                        if (it) it->Click();
                        return it != nullptr;
                    }())
                    return;
            }
            break;
        case WM_MENUSELECT:
            // Highlighting a menu item publishes its long hint as the application hint; for a
            // popup the low word is no command id, so popups are skipped.
            if (Application && !(HIWORD(m.WParam) & MF_POPUP)) {
                TMenuItem* it = FindMenuItemByCommand(LOWORD(m.WParam));
                Application->SetHint(it ? GetLongHint(it->Hint()) : std::string());
            }
            break;
        case WM_SYSCOMMAND:
            // The low four bits are masked off before comparing. A minimized main form records the
            // state, so the next show uses it.
            if ((m.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
                window_state_ = wsMinimized;
            }
            break;
        default:
            break;
    }
    TWinControl::WndProc(m);
}

// ---- THintWindow ---------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    SetVisible(false);
    SetParentColor(false);
    SetParentFont(false);
    SetColor(clInfoBk);
    Font().SetColor(clInfoText);
}

// A bordered, topmost popup tool window owned by the application's window; CS_SAVEBITS lets the
// system restore what lay under it when it hides.
void THintWindow::CreateParams(TCreateParams& P) {
    TCustomControl::CreateParams(P);
    P.Style = WS_POPUP | WS_BORDER;
    P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    P.WndParent = Application ? Application->Handle() : nullptr;
    P.WindowClass.style |= CS_SAVEBITS;
}

// Measures the wrapped text with the hint font on a screen DC, wrapping at MaxWidth, and adds 8
// pixels across and 4 down: text of 120x13 gives 128x17.
TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& Hint) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font().Handle());
    RECT r{0, 0, MaxWidth, 0};
    DrawTextA(dc, Hint.c_str(), -1, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return Rect(0, 0, r.right + 8, r.bottom + 4);
}

// The caption holds the text Paint draws; SWP_NOACTIVATE keeps focus where it is.
void THintWindow::ActivateHint(const TRect& R, const std::string& Hint) {
    SetCaption(Hint);
    SetBounds(R.Left, R.Top, R.Width(), R.Height());
    HandleNeeded();
    SetVisible(true);
    SetWindowPos(Handle(), HWND_TOPMOST, R.Left, R.Top, R.Width(), R.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
    InvalidateRect(Handle(), nullptr, TRUE);
}

// Only hides: the window is kept for the next hint.
void THintWindow::ReleaseHandle() { SetVisible(false); }

// The text is inset 3 left and 2 at top and right, inside the margins CalcHintRect added; the
// clear brush keeps the background already filled.
void THintWindow::Paint() {
    TRect r = ClientRect();
    Canvas().Brush().SetStyle(bsClear);
    RECT rr{r.Left + 3, r.Top + 2, r.Right - 2, r.Bottom};
    HDC dc = Canvas().Handle();
    Canvas().TextExtent("");  // puts font and colours into the context
    DrawTextA(dc, Caption().c_str(), -1, &rr, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---- TApplication -----------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

// The hint timer and window go first; then owned forms get OnDestroy newest first, and the
// remaining components are deleted from the last. handle_ is cleared before its window goes, so
// HideHint and SetTitle, which test it, leave that window alone.
TApplication::~TApplication() {
    Destroying();
    KillTimer(handle_, kHintShowTimer);
    hint_window_.reset();
    // Forms hear OnDestroy while they are whole, newest first.
    std::vector<TCustomForm*> forms;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* f = dynamic_cast<TCustomForm*>(Components(i))) forms.push_back(f);
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) (*it)->BeforeDestruction();
    main_form_ = nullptr;
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    if (handle_) {
        HWND h = handle_;
        handle_ = nullptr;
        DeallocateHWnd(h);
    }
}

// The utility window is made on first use and carries the title; its messages go to
// HandleAppMessage.
HWND TApplication::Handle() {
    if (!handle_) {
        handle_ = AllocateHWnd([this](TMessage& m) { HandleAppMessage(m); });
        SetWindowTextA(handle_, title_.c_str());
    }
    return handle_;
}

void TApplication::HandleAppMessage(TMessage& m) {
    switch (m.Msg) {
        case WM_TIMER:
            // The show timer is one-shot: it is killed before the hint shows.
            if (m.WParam == kHintShowTimer) {
                KillTimer(handle_, kHintShowTimer);
                HintTimerExpired();
            } else if (m.WParam == kHintHideTimer) {
                HideHint();
            }
            return;
        case WM_ACTIVATEAPP:
            AppActivated(m.WParam != 0);
            break;
        // Closing the application window closes the main form, so OnCloseQuery and OnClose apply.
        case WM_CLOSE:
            if (main_form_) main_form_->Close();
            return;
        default:
            break;
    }
    m.Result = DefWindowProcA(handle_, m.Msg, m.WParam, m.LParam);
}

void TApplication::SetTitle(const std::string& v) {
    title_ = v;
    if (handle_) SetWindowTextA(handle_, v.c_str());
}

// The buffer starts zeroed, so a failing call gives an empty string; longer paths are cut at
// MAX_PATH.
std::string TApplication::ExeName() const {
    char buf[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    return buf;
}

void TApplication::AddForm(TCustomForm* F) {}

void TApplication::RemoveForm(TCustomForm* F) {
    if (main_form_ == F) main_form_ = nullptr;
}

// Shows the main form unless show_main_form_ is false, then loops until terminated.
void TApplication::Run() {
    if (main_form_ && show_main_form_) main_form_->Show();
    while (!terminated_) HandleMessage();
}

// Returns false only when the queue is empty. Order: OnMessage, which can consume the message;
// hint cancelling; key routing to controls; then translation and dispatch. If OnMessage or
// IsKeyMsg throws, CallGuarded reports it and a key message is dispatched as usual.
bool TApplication::ProcessMessage(MSG& Msg) {
    if (!PeekMessageA(&Msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (Msg.message == WM_QUIT) {
        terminated_ = true;
        return true;
    }
    bool handled = false;
    if (OnMessage) CallGuarded(this, [&] { OnMessage(Msg, handled); });
    if (handled) return true;
    IsHintMsg(Msg);
    bool key = CallGuarded(this, false, [&] { return IsKeyMsg(Msg); });
    if (!key) {
        TranslateMessage(&Msg);
        DispatchMessageA(&Msg);
    }
    return true;
}

// Key messages become CN_ notifications for the control owning the window with mouse capture, or
// else the target window, walking up parents until a known control is found. A nonzero answer
// means the control handled it and it is not dispatched.
bool TApplication::IsKeyMsg(MSG& Msg) {
    UINT cn = 0;
    switch (Msg.message) {
        case WM_KEYDOWN: cn = CN_KEYDOWN; break;
        case WM_SYSKEYDOWN: cn = CN_SYSKEYDOWN; break;
        case WM_CHAR: cn = CN_CHAR; break;
        case WM_SYSCHAR: cn = CN_SYSCHAR; break;
        default: return false;
    }
    HWND w = GetCapture();
    if (!w) w = Msg.hwnd;
    TWinControl* c = nullptr;
    while (w && !(c = FindControl(w))) w = GetParent(w);
    if (!c) return false;
    return c->Perform(cn, Msg.wParam, Msg.lParam) != 0;
}

// Any key press, mouse button press or activation hides a showing hint. Always false, so the
// message goes on.
bool TApplication::IsHintMsg(MSG& Msg) {
    if (!hint_active_) return false;
    switch (Msg.message) {
        case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
        case WM_NCLBUTTONDOWN: case WM_ACTIVATE: case WM_ACTIVATEAPP:
            CancelHint();
            break;
        default: break;
    }
    return false;
}

// When OnIdle sets done to false, the loop does not wait and idle runs again on the next empty
// turn.
void TApplication::Idle(const MSG&) {
    TControlCanvas::FreeDeviceContexts();
    CallGuarded(this, [] { UpdateActions(); });
    bool done = true;
    if (OnIdle) CallGuarded(this, [&] { OnIdle(this, done); });
    if (done) WaitMessage();
}

void TApplication::HandleMessage() {
    MSG msg{};
    if (!ProcessMessage(msg)) Idle(msg);
}

// Drains the queue without idle processing and without waiting.
void TApplication::ProcessMessages() {
    MSG msg{};
    while (ProcessMessage(msg)) {
    }
}

// The quit message also wakes a loop blocked in WaitMessage.
void TApplication::Terminate() {
    terminated_ = true;
    PostQuitMessage(0);
}

// OnException replaces the default message box.
void TApplication::HandleException(TObject* Sender, std::exception_ptr E) {
    if (OnException) {
        OnException(Sender, E);
    } else {
        ShowException(E);
    }
}

void TApplication::ShowException(std::exception_ptr E) {
    std::string msg = ExceptionMessage(E);
    // A period is added unless the last character is '.' or sorts below it: "File not found" gains
    // one, "Done." and "Done!" do not.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    MessageBox(msg, title_.empty() ? std::string("Error") : title_, MB_OK | MB_ICONSTOP);
}

// The modal interceptor answers first. The owner is the active window, else the main form; while
// the box is up every visible enabled window of the thread is disabled.
int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
    if (TModalInterceptor* i = ModalInterceptor()) return i->MessageBox(Text, Caption, Flags);
    HWND owner = GetActiveWindow();
    if (!owner && main_form_ && main_form_->HandleAllocated()) owner = main_form_->Handle();
    // Every window of the thread waits for the answer, as under a modal
    // form: floating tool windows are not the owner, and a command started
    // from one of them would run under the question.
    TTaskWindowsLock lock;
    return ::MessageBoxA(owner, WrapForMessageBox(Text).c_str(), Caption.c_str(), Flags);
}

// HelpDispatcher, when set, handles every request; without a help file the answer is false.
bool TApplication::HelpCommand(UINT Command, ULONG_PTR Data) {
    if (HelpDispatcher) return HelpDispatcher(Command, Data);
    if (help_file_.empty()) return false;
    HWND owner = main_form_ && main_form_->HandleAllocated() ? main_form_->Handle() : Handle();
    return WinHelpA(owner, help_file_.c_str(), Command, Data) != FALSE;
}

bool TApplication::HelpContext(int Context) { return HelpCommand(HELP_CONTEXT, static_cast<ULONG_PTR>(Context)); }

// OnHint fires only when the text changes.
void TApplication::SetHint(const std::string& v) {
    if (v == hint_) return;
    hint_ = v;
    if (OnHint) OnHint(this);
}

void TApplication::SetShowHint(bool v) {
    show_hint_ = v;
    if (!v) CancelHint();
}

// Only the hide timer is killed; CancelHint also stops a pending show.
void TApplication::HideHint() {
    if (handle_) KillTimer(handle_, kHintHideTimer);
    if (hint_window_) hint_window_->ReleaseHandle();
    hint_active_ = false;
}

void TApplication::CancelHint() {
    HideHint();
    if (handle_) KillTimer(handle_, kHintShowTimer);
}

// The nearest non-empty Hint on the parent chain, starting with the control itself.
static std::string HintOf(TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Hint().empty()) return c->Hint();
    return {};
}

// The same live control changes nothing, so moving inside it does not restart the pause. Otherwise
// the old hint is cancelled, the control recorded with an alive token, its long hint published,
// and the show timer started when hints are on for the application and the control and the short
// hint is not empty.
void TApplication::NoteMouseControl(TControl* Control) {
    if (Control == hint_control_ && hint_token_.Alive()) return;
    CancelHint();
    hint_control_ = Control;
    hint_token_ = Control ? Control->AliveToken() : TAliveToken();
    std::string h = Control ? HintOf(Control) : std::string();
    SetHint(GetLongHint(h));
    if (Control && show_hint_ && Control->ShowHint() && !GetShortHint(h).empty())
        SetTimer(Handle(), kHintShowTimer, static_cast<UINT>(hint_pause_), nullptr);
}

// The control may have died or lost its hint while the timer ran. The hint opens 20 pixels below
// the cursor, moved left to fit the screen and flipped above the cursor when it would pass the
// bottom: on a 1024-wide screen a 200-wide hint at cursor x 900 starts at 824.
void TApplication::HintTimerExpired() {
    if (!hint_control_ || !hint_token_.Alive()) return;
    std::string text = GetShortHint(HintOf(hint_control_));
    if (text.empty()) return;
    if (!hint_window_) hint_window_ = std::make_unique<THintWindow>(nullptr);
    hint_window_->SetColor(hint_color_);
    POINT p{};
    GetCursorPos(&p);
    TRect r = hint_window_->CalcHintRect(Screen ? Screen->Width() : 640, text);
    int x = p.x, y = p.y + 20;
    if (Screen) {
        if (x + r.Width() > Screen->Width()) x = Screen->Width() - r.Width();
        if (y + r.Height() > Screen->Height()) y = p.y - r.Height() - 2;
    }
    hint_window_->ActivateHint(Bounds(x, y, r.Width(), r.Height()), text);
    hint_active_ = true;
    SetTimer(Handle(), kHintHideTimer, static_cast<UINT>(hint_hide_pause_), nullptr);
}

// Forms and the utility window both report WM_ACTIVATEAPP; comparing with active_ fires each event
// once per change.
void TApplication::AppActivated(bool Active) {
    if (Active == active_) return;
    active_ = Active;
    if (!Active) CancelHint();
    TNotifyEvent& e = Active ? OnActivate : OnDeactivate;
    if (e) e(this);
}

void TApplication::BringToFront() {
    if (main_form_ && main_form_->HandleAllocated()) SetForegroundWindow(main_form_->Handle());
}

void TApplication::Minimize() {
    if (main_form_ && main_form_->HandleAllocated()) ShowWindow(main_form_->Handle(), SW_MINIMIZE);
}

void TApplication::Restore() {
    if (main_form_ && main_form_->HandleAllocated()) ShowWindow(main_form_->Handle(), SW_RESTORE);
}

// ---- TScreen ---------------------------------------------------------------------------------

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

// Only cursors handed to SetCursors are destroyed.
TScreen::~TScreen() {
    for (HCURSOR c : own_cursors_) DestroyCursor(c);
}

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

int TScreen::PixelsPerInch() const {
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return v;
}

// Colour depth is bits per pixel times planes.
int TScreen::BitsPerPixel() const {
    HDC dc = GetDC(nullptr);
    int v = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    return v;
}

// Falls back to the whole screen when the work area cannot be read.
TRect TScreen::WorkAreaRect() const {
    RECT r{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return Rect(0, 0, Width(), Height());
    return {r.left, r.top, r.right, r.bottom};
}

// Cursors registered by SetCursors win; others map to stock cursors, with unknown values and load
// failures giving the arrow, and crNone giving null.
HCURSOR TScreen::Cursors(TCursor Index) {
    auto it = cursors_.find(Index);
    if (it != cursors_.end()) return it->second;
    LPCSTR id = nullptr;
    switch (Index) {
        case crNone: return nullptr;
        case crDefault: case crArrow: id = reinterpret_cast<LPCSTR>(IDC_ARROW); break;
        case crCross: id = reinterpret_cast<LPCSTR>(IDC_CROSS); break;
        case crIBeam: id = reinterpret_cast<LPCSTR>(IDC_IBEAM); break;
        case crSizeNESW: id = reinterpret_cast<LPCSTR>(IDC_SIZENESW); break;
        case crSizeNS: case crVSplit: id = reinterpret_cast<LPCSTR>(IDC_SIZENS); break;
        case crSizeNWSE: id = reinterpret_cast<LPCSTR>(IDC_SIZENWSE); break;
        case crSizeWE: case crHSplit: id = reinterpret_cast<LPCSTR>(IDC_SIZEWE); break;
        case crUpArrow: id = reinterpret_cast<LPCSTR>(IDC_UPARROW); break;
        case crHourGlass: id = reinterpret_cast<LPCSTR>(IDC_WAIT); break;
        case crNo: case crNoDrop: id = reinterpret_cast<LPCSTR>(IDC_NO); break;
        case crAppStart: id = reinterpret_cast<LPCSTR>(IDC_APPSTARTING); break;
        case crHelp: id = reinterpret_cast<LPCSTR>(IDC_HELP); break;
        case crHandPoint: id = reinterpret_cast<LPCSTR>(32649); break;
        case crSizeAll: id = reinterpret_cast<LPCSTR>(IDC_SIZEALL); break;
        default: id = reinterpret_cast<LPCSTR>(IDC_ARROW); break;
    }
    HCURSOR h = LoadCursorA(nullptr, id);
    if (!h) h = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    return h;
}

// A handle given here is owned by the screen from then on; the same handle is listed once however
// often it is registered.
void TScreen::SetCursors(TCursor Index, HCURSOR Handle) {
    cursors_[Index] = Handle;
    if (Handle && std::find(own_cursors_.begin(), own_cursors_.end(), Handle) == own_cursors_.end())
        own_cursors_.push_back(Handle);
}

// crDefault asks the window under the mouse to choose its cursor again, by sending it WM_NCHITTEST
// and then WM_SETCURSOR, but only when this thread owns it; otherwise the cursor is set directly.
void TScreen::SetCursor(TCursor v) {
    if (v == cursor_) return;
    cursor_ = v;
    if (v == crDefault) {
        // Let the window under the mouse choose again.
        POINT p{};
        GetCursorPos(&p);
        HWND h = WindowFromPoint(p);
        if (h && GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
            LRESULT code = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y));
            SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(code, WM_MOUSEMOVE));
            return;
        }
    }
    ::SetCursor(Cursors(v));
}

TWinControl* TScreen::ActiveControl() const { return active_form_ ? active_form_->ActiveControl() : nullptr; }

// ---- TThreadHook --------------------------------------------------------------------------------

namespace {

// One system hook per kind, shared by every TThreadHook of that kind; callbacks keep registration
// order.
struct HookSlot {
    HHOOK hook = nullptr;
    std::vector<std::pair<TThreadHook*, THookCallback>> callbacks;
};

// A slot's index is its hook id minus kHookMin: id -1 is slot 0 and 14 is slot 15, 16 slots in
// all.
constexpr int kHookMin = -1, kHookMax = 14;
HookSlot g_hooks[kHookMax - kHookMin + 1];

// One procedure per slot, so the system callback finds its slot without any context. Negative
// codes pass straight on. Each callback still registered is called even after one has eaten the
// message; any true answer eats it.
template <int Id>
LRESULT CALLBACK HookProc(int code, WPARAM w, LPARAM l) {
    HookSlot& slot = g_hooks[Id - kHookMin];
    if (code < 0) return CallNextHookEx(slot.hook, code, w, l);
    bool eat = false;
    // Entries are checked against the live list before each call, so one removed by an earlier
    // callback is skipped.
    auto list = slot.callbacks;  // a callback may register or unregister
    for (auto& [owner, cb] : list) {
        bool still = false;
        for (auto& e : slot.callbacks)
            if (e.first == owner) still = true;
        if (!still) continue;
        if (CallGuarded(nullptr, false, [&] { return cb(code, w, l); })) eat = true;
    }
    if (eat) return 1;
    return CallNextHookEx(slot.hook, code, w, l);
}

// Slot index i maps to HookProc<i + kHookMin>, matching the table's indexing.
template <int... Ids>
constexpr auto MakeProcs(std::integer_sequence<int, Ids...>) {
    return std::array<HOOKPROC, sizeof...(Ids)>{HookProc<Ids + kHookMin>...};
}

const auto g_hook_procs = MakeProcs(std::make_integer_sequence<int, kHookMax - kHookMin + 1>{});

}  // namespace

// Ids outside the table throw. The system hook for the current thread is installed on the first
// registration of its kind; if that fails the callback is not added.
TThreadHook::TThreadHook(int IdHook, THookCallback Callback) : id_(IdHook) {
    if (IdHook < kHookMin || IdHook > kHookMax) throw EInvalidOperation("Unknown hook kind");
    HookSlot& slot = g_hooks[IdHook - kHookMin];
    if (!slot.hook) {
        slot.hook = SetWindowsHookExA(IdHook, g_hook_procs[static_cast<size_t>(IdHook - kHookMin)], nullptr,
                                      GetCurrentThreadId());
        if (!slot.hook) throw EOutOfResources("Cannot install hook");
    }
    slot.callbacks.emplace_back(this, std::move(Callback));
}

// The last callback of a kind removes the system hook.
TThreadHook::~TThreadHook() {
    HookSlot& slot = g_hooks[id_ - kHookMin];
    auto& l = slot.callbacks;
    l.erase(std::remove_if(l.begin(), l.end(), [this](auto& e) { return e.first == this; }), l.end());
    if (l.empty() && slot.hook) {
        UnhookWindowsHookEx(slot.hook);
        slot.hook = nullptr;
    }
}

// Out-of-range ids count 0.
int TThreadHook::Count(int IdHook) {
    if (IdHook < kHookMin || IdHook > kHookMax) return 0;
    return static_cast<int>(g_hooks[IdHook - kHookMin].callbacks.size());
}

// Can be called more than once: each global is deleted once and then nulled. Application goes
// first, while Screen still exists for the forms to leave its list.
void DoneApplication() {
    if (Application) {
        // Deleted while still reachable: forms going away report through it.
        delete Application;
        Application = nullptr;
    }
    if (Screen) {
        delete Screen;
        Screen = nullptr;
    }
}

namespace {
// A function's own static: it stands whichever file registers first.
std::vector<void (*)()>& StartProcs() {
    static std::vector<void (*)()> procs;
    return procs;
}
// Set once the global objects exist.
bool g_started = false;
}  // namespace

// Before start-up the procedure is queued; afterwards it runs at once. Queued procedures run in
// registration order.
void RunAtStart(void (*Proc)()) {
    if (g_started && Screen) {
        Proc();
        return;
    }
    StartProcs().push_back(Proc);
}

// The application and screen objects live from start-up to exit; defined
// last so they go first at exit, while everything above still stands. The
// program frees them itself before it returns (DoneApplication): statics of
// other files may be gone by then.
namespace {
// Creates Screen before Application, routes callback exceptions to the application, then runs the
// queued start procedures. The destructor swallows exceptions, since one leaving a static
// destructor ends the program.
struct GlobalObjects {
    GlobalObjects() {
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES |
                                                 ICC_TREEVIEW_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&icc);
        Screen = new TScreen(nullptr);
        Application = new TApplication(nullptr);
        SetCallbackExceptionHandler([](TObject* Sender, std::exception_ptr E) {
            if (Application) Application->HandleException(Sender, E);
        });
        // Set before the queue runs, so a procedure that calls RunAtStart runs its argument at
        // once instead of growing the list being iterated.
        g_started = true;
        for (void (*proc)() : StartProcs()) proc();
        StartProcs().clear();
    }
    ~GlobalObjects() {
        try {
            DoneApplication();
            SetCallbackExceptionHandler(nullptr);
        } catch (...) {
        }
    }
};
GlobalObjects g_globals;
}  // namespace

}  // namespace bramble
