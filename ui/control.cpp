/*
 * Implements the behaviour shared by all controls: geometry, visibility, colour, font and hint
 * inheritance from the parent, mouse capture, message dispatch, and the canvases they paint on.
 * Messages enter through WindowProc, which defaults to WndProc. Mouse messages get the default
 * handling first, then MouseMessage turns them into MouseDown, MouseUp, MouseMove, Click and
 * DblClick. A non-windowed control takes capture through its parent's window, and the parent
 * records which child holds it. Canvases that fetch their own device context sit in one shared
 * list so FreeDeviceContexts can release all of them, while the paint paths lend the paint DC only
 * for the length of Paint.
 */
#include "ui/control.h"

#include <windowsx.h>

#include <algorithm>

#include "ui/control_internal.h"
#include "ui/forms.h"
#include "ui/menus.h"

namespace bramble {

// The control last noted under the mouse; a control being destroyed clears it and tells
// Application, so no pointer to a freed control stays here.
TControl* g_mouse_control = nullptr;

// Spans WM_MOUSEMOVE through the middle-button double click; wheel messages lie above the range,
// so WndProc does not route them to MouseMessage.
bool IsMouseMsg(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MBUTTONDBLCLK; }

namespace {

// Heap-allocated and never deleted, so the list outlives static destruction and a canvas freed
// late can still remove itself.
std::vector<TControlCanvas*>& CanvasesWithDC() {
    static auto* v = new std::vector<TControlCanvas*>;
    return *v;
}

// Lends a device context to a canvas for one scope and takes it back on exit, even when Paint
// throws, so the canvas never keeps a context it does not own.
struct CanvasLend {
    TCanvas& c;
    CanvasLend(TCanvas& canvas, HDC dc) : c(canvas) { c.SetHandle(dc); }
    ~CanvasLend() { c.SetHandle(nullptr); }
};

}  // namespace

// Alt is not among a mouse message's key flags, so it is read from the keyboard state, where a
// negative value means the key is down.
TShiftState MouseShiftState(WPARAM Keys) {
    TShiftState s;
    if (Keys & MK_SHIFT) s.insert(ssShift);
    if (Keys & MK_CONTROL) s.insert(ssCtrl);
    if (Keys & MK_LBUTTON) s.insert(ssLeft);
    if (Keys & MK_RBUTTON) s.insert(ssRight);
    if (Keys & MK_MBUTTON) s.insert(ssMiddle);
    if (GetKeyState(VK_MENU) < 0) s.insert(ssAlt);
    return s;
}

TShiftState KeyboardShiftState() {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.insert(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.insert(ssCtrl);
    if (GetKeyState(VK_MENU) < 0) s.insert(ssAlt);
    return s;
}

bool NewStyleControls = true;

// Returns false when the caption has no hot key. A lowercase Key is folded to uppercase by
// subtracting 32, so 'f' (102) becomes 'F' (70) before it is compared with the hot key.
bool IsAccel(WORD Key, const std::string& Caption) {
    char h = GetHotkey(Caption);
    if (!h) return false;
    WORD k = Key;
    if (k >= 'a' && k <= 'z') k = static_cast<WORD>(k - 32);
    return static_cast<unsigned char>(h) == k;
}

TControl* MouseControl() { return g_mouse_control; }

// Walks up from the window under the point to the first window that belongs to a known control. It
// then asks that control for a child at the point in its client coordinates, and falls back to the
// windowed control itself.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
    POINT p{Pos.X, Pos.Y};
    HWND w = WindowFromPoint(p);
    TWinControl* c = nullptr;
    while (w && !(c = FindControl(w))) w = GetParent(w);
    if (!c) return nullptr;
    TPoint cp = c->ScreenToClient(Pos);
    TControl* g = c->ControlAtPos(cp, AllowDisabled);
    return g ? g : c;
}

// A non-windowed child that recorded itself as capture_control_ is reported in place of the window
// holder, but only while it is still parented there.
TControl* GetCaptureControl() {
    HWND h = GetCapture();
    TWinControl* c = nullptr;
    while (h && !(c = FindControl(h))) h = GetParent(h);
    if (!c) return nullptr;
    if (c->capture_control_ && c->capture_control_->Parent() == c) return c->capture_control_;
    return c;
}

// ---- TControl ------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), font_(std::make_unique<TFont>()) {
    // Perform sends through WindowProc, so code that replaces it sees every message before WndProc
    // does.
    WindowProc = [this](TMessage& m) { WndProc(m); };
    // A font change made by the user drops ParentFont. A change made while copying the parent's
    // font (setting_parent_font_) keeps it.
    font_->OnChange = [this](TObject*) {
        if (!setting_parent_font_) parent_font_ = false;
        FontChanged();
    };
}

TControl::~TControl() {
    // Destroying runs before the control leaves its parent. Clearing the mouse-control pointer and
    // telling Application leaves neither of them holding this control.
    Destroying();
    if (g_mouse_control == this) g_mouse_control = nullptr;
    if (Application) Application->NoteMouseControl(g_mouse_control);
    if (parent_) parent_->RemoveControl(this);
    font_->OnChange = nullptr;
}

// Event methods check this, so no handler runs while the control or its owner is being torn down.
bool TControl::Silent() const {
    if (ComponentState().contains(csDestroying)) return true;
    const TComponent* o = Owner();
    return o && o->ComponentState().contains(csDestroying);
}

TCustomForm* TControl::ParentForm() const { return GetParentForm(this); }

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == parent_) return;
    if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    // Nothing here assigns parent_; the old parent's RemoveControl and the new parent's
    // InsertControl are left to do it.
    if (parent_) parent_->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (AWidth < 0) AWidth = 0;
    if (AHeight < 0) AHeight = 0;
    // Negative sizes are clamped to 0 first, so a call that only repeats the current bounds
    // returns without any invalidation.
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
    bool sized = AWidth != width_ || AHeight != height_;
    // The control is invalidated before and after the change, so both the old and the new area
    // repaint. A move alone, such as 10,10,100,20 to 30,10,100,20, repaints and realigns but fires
    // no Resize.
    Invalidate();
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    Invalidate();
    RequestAlign();
    if (sized && !Silent()) Resize();
}

TRect TControl::ClientRect() { return Rect(0, 0, width_, height_); }

void TControl::SetClientSize(int W, int H) { SetBounds(left_, top_, W, H); }

// Adds up left and top along the parent chain; a control without a parent uses its own position.
// With a parent origin of (100,50) and a child at (10,20) the result is (110,70), so
// ClientToScreen maps (5,5) to (115,75).
TPoint TControl::ClientOrigin() const {
    if (!parent_) return {left_, top_};
    TPoint o = parent_->ClientOrigin();
    return {o.X + left_, o.Y + top_};
}

TPoint TControl::ClientToScreen(TPoint P) const {
    TPoint o = ClientOrigin();
    return {P.X + o.X, P.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
    TPoint o = ClientOrigin();
    return {P.X - o.X, P.Y - o.Y};
}

void TControl::SetAlign(TAlign v) {
    if (v == align_) return;
    TAlign old = align_;
    align_ = v;
    // A control leaving alignment keeps its place; one entering it takes its place.
    if (old != alNone || v != alNone) {
        if (parent_) parent_->AlignControl(this);
    }
}

void TControl::RequestAlign() {
    if (parent_ && align_ != alNone) parent_->AlignControl(this);
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    VisibleChanging();
    if (!v) Invalidate();
    visible_ = v;
    Perform(CM_VISIBLECHANGED, v);
    if (v) Invalidate();
    // An aligned control's showing or hiding changes the space its siblings get, so the parent
    // realigns.
    if (parent_ && align_ != alNone) parent_->AlignControl(this);
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Perform(CM_ENABLEDCHANGED);
    Invalidate();
}

void TControl::SetColor(TColor v) {
    // While ParentColor is on, setting the same colour still goes through, so any explicit set
    // detaches the control from its parent.
    if (v == color_ && !parent_color_) return;
    color_ = v;
    parent_color_ = false;
    ColorChanged();
}

void TControl::SetParentColor(bool v) {
    if (v == parent_color_) return;
    parent_color_ = v;
    if (v) ParentColorChanged();
}

void TControl::ParentColorChanged() {
    // Copies only when following the parent and the colour differs, which avoids a redundant
    // CM_COLORCHANGED.
    if (!parent_color_ || !parent_) return;
    if (color_ != parent_->Color()) {
        color_ = parent_->Color();
        ColorChanged();
    }
}

void TControl::ColorChanged() {
    Perform(CM_COLORCHANGED);
    Invalidate();
}

void TControl::SetParentFont(bool v) {
    if (v == parent_font_) return;
    parent_font_ = v;
    if (v) ParentFontChanged();
}

void TControl::ParentFontChanged() {
    if (!parent_font_ || !parent_) return;
    // The flag keeps the font's OnChange from clearing parent_font_ during Assign. It is reset on
    // an exception before rethrowing, or later user font changes would keep ParentFont.
    setting_parent_font_ = true;
    try {
        font_->Assign(parent_->Font());
    } catch (...) {
        setting_parent_font_ = false;
        throw;
    }
    setting_parent_font_ = false;
}

void TControl::FontChanged() {
    Perform(CM_FONTCHANGED);
    Invalidate();
}

void TControl::SetText(const std::string& v) {
    if (v == text_) return;
    text_ = v;
    Perform(CM_TEXTCHANGED);
    Invalidate();
}

void TControl::SetShowHint(bool v) {
    // Any explicit set clears ParentShowHint, even when the value is the same.
    parent_show_hint_ = false;
    if (v == show_hint_) return;
    show_hint_ = v;
    // Children that follow their parent take the new value, and theirs.
    Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
    if (v == parent_show_hint_) return;
    parent_show_hint_ = v;
    if (v && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetPopupMenu(TPopupMenu* v) {
    if (v == popup_menu_) return;
    if (popup_menu_) popup_menu_->RemoveFreeNotification(this);
    popup_menu_ = v;
    if (v) v->FreeNotification(this);
}

void TControl::SetCursor(TCursor v) {
    if (v == cursor_) return;
    cursor_ = v;
    Perform(CM_CURSORCHANGED);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent == popup_menu_) popup_menu_ = nullptr;
}

bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

bool TControl::MouseCapture() const { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool v) {
    if (v == MouseCapture()) return;
    // A windowed control captures through its own window. A non-windowed one captures through its
    // parent's window and records itself in capture_control_, so GetCaptureControl can name it;
    // without a parent it gets no capture.
    if (auto* w = dynamic_cast<TWinControl*>(this)) {
        if (v)
            SetCapture(w->Handle());
        else
            ReleaseCapture();
        return;
    }
    if (!parent_) return;
    if (v) {
        SetCapture(parent_->Handle());
        parent_->capture_control_ = this;
    } else {
        parent_->capture_control_ = nullptr;
        ReleaseCapture();
    }
}

void TControl::Invalidate() {
    // Also while hidden: SetVisible invalidates before hiding so the parent
    // repaints where the control was.
    if (!parent_ || !parent_->HandleAllocated() || width_ <= 0 || height_ <= 0) return;
    RECT r{left_, top_, left_ + width_, top_ + height_};
    // The background is erased unless the control is opaque.
    InvalidateRect(parent_->Handle(), &r, !control_style_.contains(csOpaque));
}

void TControl::Update() {
    if (parent_) parent_->Update();
}

void TControl::Repaint() {
    // Invalidates and then makes the parent paint pending areas at once instead of waiting for the
    // queue.
    if (!parent_ || !parent_->HandleAllocated() || !visible_) return;
    Invalidate();
    parent_->Update();
}

void TControl::BringToFront() {
    if (!parent_) return;
    // Moves the control to the end of the parent's controls_ list, and SendToBack moves it to the
    // start; both invalidate so the new order shows.
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    Invalidate();
}

void TControl::SendToBack() {
    if (!parent_) return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    Invalidate();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Result starts at 0, so a message that no handler answers returns 0.
    TMessage m{Msg, WParam, LParam, 0};
    if (WindowProc)
        WindowProc(m);
    else
        WndProc(m);
    return m.Result;
}

void TControl::Click() {
    if (OnClick && !Silent()) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick && !Silent()) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown && !Silent()) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove && !Silent()) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp && !Silent()) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() {
    if (OnResize && !Silent()) OnResize(this);
}

void TControl::MouseMessage(TMessage& m) {
    UINT msg = m.Msg;
    // Without double-click handling a double click is one more press.
    if (!control_style_.contains(csDoubleClicks)) {
        if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK)
            msg -= (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
    }
    int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
    TShiftState shift = MouseShiftState(m.WParam);
    // Handlers may free the control, so after DblClick or Click the MouseDown or MouseUp call is
    // made only if the control is still alive.
    TAliveToken alive = AliveToken();
    auto down = [&](TMouseButton b, bool dbl) {
        if (control_style_.contains(csCaptureMouse) && b == mbLeft) SetMouseCapture(true);
        // csClicked marks a left press. On release, Click fires only if the point is inside the
        // client rect, so sliding off before release cancels the click.
        if (control_style_.contains(csClickEvents) && b == mbLeft) control_state_.insert(csClicked);
        if (dbl) {
            shift.insert(ssDouble);
            if (control_style_.contains(csClickEvents) && b == mbLeft) DblClick();
        }
        if (alive.Alive()) MouseDown(b, shift, x, y);
    };
    auto up = [&](TMouseButton b) {
        if (b == mbLeft) {
            if (control_style_.contains(csCaptureMouse)) SetMouseCapture(false);
            if (control_state_.contains(csClicked)) {
                control_state_.erase(csClicked);
                if (ClientRect().Contains({x, y})) Click();
            }
        }
        if (alive.Alive()) MouseUp(b, shift, x, y);
    };
    switch (msg) {
        case WM_LBUTTONDOWN: down(mbLeft, false); break;
        case WM_RBUTTONDOWN: down(mbRight, false); break;
        case WM_MBUTTONDOWN: down(mbMiddle, false); break;
        case WM_LBUTTONDBLCLK: down(mbLeft, true); break;
        case WM_RBUTTONDBLCLK: down(mbRight, true); break;
        case WM_MBUTTONDBLCLK: down(mbMiddle, true); break;
        case WM_LBUTTONUP: up(mbLeft); break;
        case WM_RBUTTONUP: up(mbRight); break;
        case WM_MBUTTONUP: up(mbMiddle); break;
        case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
        default: break;
    }
}

void TControl::WndProc(TMessage& m) {
    if (IsMouseMsg(m.Msg)) {
        // The default handling may destroy the control, so MouseMessage runs only if it survived.
        TAliveToken alive = AliveToken();
        // The system's own handling first (a button pushes itself), ours after.
        DefaultHandler(m);
        if (alive.Alive()) MouseMessage(m);
        return;
    }
    switch (m.Msg) {
        case CM_MOUSEENTER:
            if (OnMouseEnter && !Silent()) OnMouseEnter(this);
            return;
        case CM_MOUSELEAVE:
            if (OnMouseLeave && !Silent()) OnMouseLeave(this);
            return;
        case CM_PARENTFONTCHANGED: ParentFontChanged(); return;
        case CM_PARENTCOLORCHANGED: ParentColorChanged(); return;
        case CM_PARENTSHOWHINTCHANGED:
            if (parent_show_hint_ && parent_) {
                SetShowHint(parent_->ShowHint());
                // SetShowHint just cleared the flag, so it is restored to keep following the
                // parent.
                parent_show_hint_ = true;
            }
            return;
        // A non-windowed control reports its whole area as client unless a descendant answers
        // otherwise.
        case CM_HITTEST: m.Result = HTCLIENT; return;
        case CM_CANCELMODE:
            // LParam names the control that asked for the cancel; that control keeps its capture,
            // and any other control releases its own.
            if (MouseCapture() && reinterpret_cast<TControl*>(m.LParam) != this) SetMouseCapture(false);
            return;
        default: break;
    }
    DefaultHandler(m);
}

// ---- canvases ------------------------------------------------------------------------------------

TControlCanvas::~TControlCanvas() { FreeHandle(); }

void TControlCanvas::FreeHandle() {
    // Only a context fetched by CreateHandle is released; a lent one leaves own_dc_ null and is
    // left alone. The canvas is detached before the context goes back to its window.
    if (!own_dc_) return;
    SetHandle(nullptr);
    ReleaseDC(dc_window_, own_dc_);
    own_dc_ = nullptr;
    dc_window_ = nullptr;
    CanvasesWithDC().erase(std::remove(CanvasesWithDC().begin(), CanvasesWithDC().end(), this),
                             CanvasesWithDC().end());
}

void TControlCanvas::FreeDeviceContexts() {
    // Iterates over a copy because FreeHandle erases each canvas from the shared list.
    std::vector<TControlCanvas*> list = CanvasesWithDC();
    for (TControlCanvas* c : list) c->FreeHandle();
}

// A non-windowed control draws through its parent's window, with the origin moved to its corner
// and clipping to its size. For a control at (40,8) sized 60x20, canvas point (0,0) paints parent
// point (40,8) and nothing outside 60x20 is touched. It throws without a parent or when no context
// is given.
void TControlCanvas::CreateHandle() {
    if (own_dc_) return;
    if (auto* w = dynamic_cast<TWinControl*>(control_)) {
        dc_window_ = w->Handle();
        own_dc_ = GetDCEx(dc_window_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN);
    } else {
        TWinControl* p = control_->Parent();
        if (!p) throw EInvalidOperation(Format(SParentRequired, control_->Name().c_str()));
        dc_window_ = p->Handle();
        own_dc_ = GetDCEx(dc_window_, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN);
        if (own_dc_) {
            SetViewportOrgEx(own_dc_, control_->Left(), control_->Top(), nullptr);
            IntersectClipRect(own_dc_, 0, 0, control_->Width(), control_->Height());
        }
    }
    if (!own_dc_) throw EOutOfResources("Out of system resources");
    CanvasesWithDC().push_back(this);
    SetHandle(own_dc_);
}

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner), canvas_(std::make_unique<TControlCanvas>(this)) {}

void TCustomControl::PaintWindow(HDC DC) {
    // Any context the canvas fetched outside painting is released first. The paint context is then
    // lent, with font and brush seeded from the control before Paint.
    canvas_->FreeHandle();
    CanvasLend lend(*canvas_, DC);
    canvas_->Font().Assign(Font());
    canvas_->Brush().SetColor(Color());
    Paint();
}

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner), canvas_(std::make_unique<TControlCanvas>(this)) {}

TGraphicControl::~TGraphicControl() {
    Destroying();
    // Releases any context the canvas still holds while the control is still intact.
    canvas_->FreeHandle();
}

void TGraphicControl::WndProc(TMessage& m) {
    // Only a WM_PAINT that carries a context in WParam is painted here; all other messages go to
    // the base handling.
    if (m.Msg == WM_PAINT && m.WParam) {
        canvas_->FreeHandle();
        CanvasLend lend(*canvas_, reinterpret_cast<HDC>(m.WParam));
        canvas_->Font().Assign(Font());
        canvas_->Brush().SetColor(Color());
        Paint();
        return;
    }
    TControl::WndProc(m);
}

}  // namespace bramble
