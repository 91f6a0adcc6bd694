/*
 * Implements a speed button, a graphic control that tracks the mouse itself and paints off-screen,
 * together with the helper that holds its glyph. TVqButtonGlyph cuts a strip bitmap into one to
 * five images and caches one image per state. When the strip lacks a state's image, it builds
 * disabled, grayed or exclusive looks from the up image. TVqSpeedButton keeps a down flag and a
 * separate drawing state: mouse down, move and up change that state, and the release clicks,
 * lowers or raises the button. Buttons with the same nonzero group index under one parent send
 * each other CM_VQBUTTONPRESSED, so a button going down raises the others.
 */
#include "kits/controls/speedbutton.h"

#include <windowsx.h>

#include <vector>

#include "kits/controls/utils.h"
#include "ui/forms.h"

namespace bramble {

namespace {
// Raised in each constructor and lowered in each destructor, so ButtonCount reports how many
// buttons exist right now.
int g_button_count = 0;

// The parts of the strip: up, disabled, down, exclusive, inactive.
enum GlyphSlot { slotUp, slotDisabled, slotDown, slotExclusive, slotInactive };

// Copies the Index-th column, W pixels wide, of the strip into a new bitmap as tall as the strip;
// for Index 2 and W 16 that is source x 32 to 47. The copy carries the given transparent colour,
// which Draw keys out.
std::unique_ptr<TBitmap> CopyImage(TBitmap& Strip, int Index, int W, TColor Transparent) {
    auto out = std::make_unique<TBitmap>(W, Strip.Height());
    BitBlt(out->Canvas().Handle(), 0, 0, W, Strip.Height(), Strip.Canvas().Handle(), Index * W, 0, SRCCOPY);
    out->SetTransparentColor(Transparent);
    return out;
}

// Face and highlight in alternate pixels: the look of a button held down.
HBRUSH DitherBrush() {
    TBitmap b(8, 8);
    const TColor face = static_cast<TColor>(ColorToRGB(clBtnFace)),
                 light = static_cast<TColor>(ColorToRGB(clBtnHighlight));
    // An odd x + y picks the highlight, so neighbours in a row or column always differ and the 8x8
    // tile repeats as a checkerboard.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) b.Canvas().SetPixel(x, y, (x + y) % 2 ? light : face);
    // The caller owns the returned brush and must delete it, as Paint does right after filling.
    return CreatePatternBrush(b.Handle());
}

// Splits at line feeds and drops every carriage return, so "a\r\nb" gives "a" and "b". The last
// piece is always added: an empty text gives one empty line, and a trailing line feed gives a
// trailing empty line.
std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : Text) {
        if (c == '\r') continue;
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    out.push_back(line);
    return out;
}
}  // namespace

// ---- TVqButtonGlyph ---------------------------------------------------------------

TVqButtonGlyph::TVqButtonGlyph() = default;

// Every cached state image is dropped, and the next Image call rebuilds it from glyph_; any change
// to the strip or to the image count has to pass through here.
void TVqButtonGlyph::Invalidate() {
    for (auto& c : cache_) c.reset();
}

void TVqButtonGlyph::SetGlyph(TBitmap* Value) {
    Invalidate();
    // A null or empty bitmap clears the glyph but leaves num_glyphs_ as it was.
    if (!Value || Value->Empty()) {
        glyph_.Clear();
        return;
    }
    glyph_.Assign(*Value);
    transparent_color_ = glyph_.TransparentColor();
    const int w = glyph_.Width(), h = glyph_.Height();
    // When the width is a whole multiple of the height, the count is guessed as width over height,
    // clamped to 1..5: a 64x16 strip gives 4, and a 96x16 strip gives 5.
    if (h > 0 && w % h == 0) num_glyphs_ = SmallerOf(LargerOf(w / h, 1), 5);
}

void TVqButtonGlyph::SetNumGlyphs(int Value) {
    // Clamped to the five slots a strip can hold; an unchanged count keeps the cache.
    Value = SmallerOf(LargerOf(Value, 1), 5);
    if (Value == num_glyphs_) return;
    num_glyphs_ = Value;
    Invalidate();
}

// Width of one image: 0 with no glyph, otherwise the strip width divided by the image count, so a
// 64x16 strip with count 4 gives 16.
int TVqButtonGlyph::ImageWidth() const {
    const int w = glyph_.Width(), h = glyph_.Height();
    if (w <= 0 || h <= 0) return 0;
    // A strip of square images longer than five keeps square images.
    if (w % h == 0 && w / h > 5 && num_glyphs_ == 5) return h;
    return w / num_glyphs_;
}

TBitmap& TVqButtonGlyph::Image(TVqButtonState State, bool Inactive) {
    // A disabled button looks disabled, hovered or not.
    GlyphSlot slot = slotUp;
    // Disabled wins over inactive, and inactive wins over exclusive, so a hovered-off flat
    // exclusive button draws its inactive image.
    if (State == bsDisabled)
        slot = slotDisabled;
    else if (Inactive)
        slot = slotInactive;
    else if (State == bsExclusive)
        slot = slotExclusive;
    // The down state shows the up image.
    auto& cached = cache_[slot];
    // The returned reference stays valid until Invalidate resets the slot.
    if (cached) return *cached;
    const int iw = ImageWidth();
    // The strip holds its own image for a slot when the count is above the slot number. With 3
    // images the disabled slot (1) is cut from the strip, while exclusive (3) and inactive (4) are
    // derived from the up image.
    if (slot != slotUp && num_glyphs_ > slot) {
        cached = CopyImage(glyph_, slot, iw, transparent_color_);
    } else {
        // The up image comes first: for the up slot it is cut and cached in place, and for other
        // slots a recursive call returns or builds it. The up slot then returns that image without
        // filling cached a second time.
        TBitmap& up = slot == slotUp ? *(cache_[slotUp] = CopyImage(glyph_, 0, iw, transparent_color_))
                                     : Image(bsUp, false);
        if (slot == slotDisabled)
            cached = MakeDisabledBitmap(up);
        else if (slot == slotInactive)
            cached = MakeGrayedBitmap(up);
        else if (slot == slotExclusive)
            cached = CopyImage(up, 0, iw, transparent_color_);
        else
            return up;
    }
    return *cached;
}

// Draws nothing without a glyph; otherwise the state's image is keyed out on its own transparent
// colour at X,Y, unscaled.
void TVqButtonGlyph::Draw(HDC DC, int X, int Y, TVqButtonState State, bool Inactive) {
    if (ImageWidth() <= 0) return;
    TBitmap& img = Image(State, Inactive);
    TransparentBlt(DC, X, Y, img.Width(), img.Height(), img.Canvas().Handle(), 0, 0, img.Width(), img.Height(),
                   ColorToRGB(img.TransparentColor()));
}

// ---- TVqSpeedButton ---------------------------------------------------------------

TVqSpeedButton::TVqSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) {
    // Does nothing after its first run, and returns early while Screen is null, so calling it from
    // every constructor is cheap.
    InitControlsKit();
    SetBounds(0, 0, 25, 25);
    // The button clicks on release itself (group and menu rules).
    SetControlStyle({csCaptureMouse, csDoubleClicks, csSetCaption, csOpaque});
    SetParentShowHint(false);
    SetShowHint(true);
    // Paired with the decrement in the destructor.
    ++g_button_count;
}

TVqSpeedButton::~TVqSpeedButton() {
    Destroying();
    --g_button_count;
}

int TVqSpeedButton::ButtonCount() { return g_button_count; }

void TVqSpeedButton::SetAlignment(TAlignment v) {
    if (Assign(alignment_, v)) Invalidate();
}

// A grouped button sends CM_VQBUTTONPRESSED to every other control on the parent; each speed
// button in the same group copies the flag in ButtonPressed, so the whole group shares one
// setting.
void TVqSpeedButton::SetAllowAllUp(bool v) {
    if (!Assign(allow_all_up_, v)) return;
    // The group shares the setting.
    if (group_index_ != 0 && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (Parent()->Controls(i) != this)
                Parent()->Controls(i)->Perform(CM_VQBUTTONPRESSED, static_cast<WPARAM>(group_index_),
                                               reinterpret_cast<LPARAM>(this));
}

void TVqSpeedButton::SetGroupIndex(int v) {
    if (!Assign(group_index_, v)) return;
    // Only grouped buttons can stay down, so leaving the group raises a button that is down.
    if (v == 0 && down_) {
        down_ = false;
        state_ = bsUp;
        Invalidate();
    }
}

void TVqSpeedButton::SetDown(bool v) {
    // Group 0 turns every request into a raise.
    if (group_index_ == 0) v = false;
    if (v == down_) return;
    // A down button is raised only when AllowAllUp is set, so clicking the down member of a group
    // without it leaves that member down.
    if (down_ && !allow_all_up_) return;
    down_ = v;
    state_ = v ? bsExclusive : bsUp;
    Invalidate();
    // Going down tells each sibling, and one that is down in the same group raises itself. The
    // alive token ends the loop if a handler destroyed this button.
    if (v && Parent()) {
        TAliveToken alive = AliveToken();
        TWinControl* p = Parent();
        for (int i = 0; i < p->ControlCount() && alive.Alive(); ++i)
            if (p->Controls(i) != this)
                p->Controls(i)->Perform(CM_VQBUTTONPRESSED, static_cast<WPARAM>(group_index_),
                                        reinterpret_cast<LPARAM>(this));
    }
}

void TVqSpeedButton::ButtonPressed(int Group, TVqSpeedButton* Sender) {
    // Ignores another group, group 0, a sender that is not a speed button (null after the cast in
    // WndProc), itself, and a sender under another parent.
    if (Group != group_index_ || Group == 0 || !Sender || Sender == this || Sender->Parent() != Parent()) return;
    if (Sender->down_ && down_) {
        down_ = false;
        state_ = bsUp;
        Invalidate();
    }
    // Copied even when nothing is raised, which keeps SetAllowAllUp's broadcast in effect across
    // the group.
    allow_all_up_ = Sender->allow_all_up_;
}

// Moves the free notification from the old menu to the new one, so Notification can clear the
// pointer when the menu is destroyed.
void TVqSpeedButton::SetDropDownMenu(TPopupMenu* v) {
    if (v == drop_down_menu_) return;
    if (drop_down_menu_) drop_down_menu_->RemoveFreeNotification(this);
    drop_down_menu_ = v;
    if (v) v->FreeNotification(this);
    Invalidate();
}

void TVqSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == drop_down_menu_) drop_down_menu_ = nullptr;
}

void TVqSpeedButton::SetFlat(bool v) {
    if (Assign(flat_, v)) Invalidate();
}

void TVqSpeedButton::SetGlyph(TBitmap* v) {
    glyph_.SetGlyph(v);
    Invalidate();
}

void TVqSpeedButton::SetGrayedInactive(bool v) {
    if (Assign(grayed_inactive_, v)) Invalidate();
}

void TVqSpeedButton::SetLayout(TButtonLayout v) {
    if (Assign(layout_, v)) Invalidate();
}

void TVqSpeedButton::SetMargin(int v) {
    // Margin -1 centres the glyph and caption (see PaintGlyph); any value below -1 is ignored.
    if (v == margin_ || v < -1) return;
    margin_ = v;
    Invalidate();
}

void TVqSpeedButton::SetMarkDropDown(bool v) {
    if (Assign(mark_drop_down_, v)) Invalidate();
}

void TVqSpeedButton::SetNumGlyphs(int v) {
    glyph_.SetNumGlyphs(v);
    Invalidate();
}

void TVqSpeedButton::SetSpacing(int v) {
    if (Assign(spacing_, v)) Invalidate();
}

void TVqSpeedButton::SetStyle(TButtonStyle v) {
    if (Assign(style_, v)) Invalidate();
}

void TVqSpeedButton::SetTransparent(bool v) {
    if (Assign(transparent_, v)) Invalidate();
}

void TVqSpeedButton::SetWordWrap(bool v) {
    if (Assign(word_wrap_, v)) Invalidate();
}

// Point in client coordinates where the menu opens. On a 40x22 button at the bottom: left
// alignment gives (-1, 22), right gives (41, 22), and centre gives (20, 22). At other positions:
// left gives (40, -1), right gives (-1, -1), and centre gives (20, 22).
TPoint TVqSpeedButton::DropDownPoint() {
    if (!drop_down_menu_) return {0, 0};
    const TPopupAlignment a = drop_down_menu_->Alignment();
    if (menu_position_ == dmpBottom) {
        const int x = a == paLeft ? -1 : a == paRight ? Width() + 1 : Width() / 2;
        return {x, Height()};
    }
    if (a == paLeft) return {Width(), -1};
    if (a == paRight) return {-1, -1};
    return {Width() / 2, Height()};
}

void TVqSpeedButton::Click() {
    // The form's modal result is set before any handler runs.
    if (TCustomForm* f = GetWorkingForm(this)) f->SetModalResult(modal_result_);
    // With no OnClick handler and a linked action, the action runs in place of the base click.
    if (!OnClick && action_link_ && action_link_->Action()) {
        // A grouped button tells the action its new state first.
        if (auto* a = dynamic_cast<TAction*>(action_link_->Action()); a && group_index_ != 0) a->SetChecked(down_);
        action_link_->Execute();
        return;
    }
    TGraphicControl::Click();
}

// ---- action link -----------------------------------------------------------------------

void TVqSpeedButton::SetAction(TBasicAction* v) {
    if (v == Action()) return;
    if (!v) {
        action_link_.reset();
        return;
    }
    // The link is made once and reports changes to ActionChanged; it captures this, and the button
    // owns it through action_link_.
    if (!action_link_) action_link_ = std::make_unique<TBasicActionLink>([this](TBasicAction* a) { ActionChanged(a); });
    action_link_->SetAction(v);
}

void TVqSpeedButton::ActionChanged(TBasicAction* A) {
    auto* a = dynamic_cast<TAction*>(A);
    // Only a TAction supplies properties; other action kinds leave the button untouched.
    if (!a) return;
    SetCaption(a->Caption());
    SetHint(a->Hint());
    SetEnabled(a->Enabled());
    SetVisible(a->Visible());
    SetHelpContext(a->HelpContext());
    // AllowAllUp is forced on for this one call so that an unchecked action can raise the button,
    // then restored.
    if (group_index_ != 0 && a->Checked() != down_) {
        const bool allUp = allow_all_up_;
        allow_all_up_ = true;  // the action decides
        SetDown(a->Checked());
        allow_all_up_ = allUp;
    }
    GlyphFromAction(*a);
}

void TVqSpeedButton::GlyphFromAction(TAction& A) {
    TCustomImageList* images = A.ActionList() ? A.ActionList()->Images() : nullptr;
    // With no image list, or an index outside it, the current glyph stays.
    if (!images || A.ImageIndex() < 0 || A.ImageIndex() >= images->Count()) return;
    // Drawn on magenta, which the glyph then treats as see-through: the
    // list's mask decides what shows of the button face.
    TBitmap b(images->Width(), images->Height());
    b.Canvas().Brush().SetColor(clFuchsia);
    b.Canvas().FillRect(Rect(0, 0, images->Width(), images->Height()));
    images->Draw(b.Canvas(), 0, 0, A.ImageIndex());
    b.SetTransparentColor(clFuchsia);
    // Becomes a one-image strip, so every other state's look is derived from it.
    glyph_.SetGlyph(&b);
    glyph_.SetNumGlyphs(1);
    Invalidate();
}

void TVqSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TAliveToken alive = AliveToken();
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // The base handler may run user code that frees the button, and then nothing more is touched.
    // Only enabled left presses count, and none while a menu opened by an earlier press is still
    // being tracked.
    if (!alive.Alive() || Button != mbLeft || !Enabled() || menu_tracking_) return;
    // A down button keeps its exclusive look while it is pressed again.
    state_ = down_ ? bsExclusive : bsDown;
    Repaint();
    dragging_ = true;
    // Stays set until the menu path ends, so the MouseUp made below does not click.
    menu_tracking_ = true;
    const TPoint at = DropDownPoint();
    if (drop_down_menu_ && (drop_down_menu_->AutoPopup() || ForcesDropDown())) {
        // Any window holding capture is told to cancel, and the button drops its own capture
        // before the popup shows.
        if (HWND cap = GetCapture()) SendMessageA(cap, WM_CANCELMODE, 0, 0);
        SetMouseCapture(false);
        drop_down_menu_->SetPopupComponent(this);
        const TPoint s = ClientToScreen(at);
        drop_down_menu_->Popup(s.X, s.Y);
        if (!alive.Alive()) return;
        // The click that closed the menu must not open it again.
        if (Parent() && Parent()->HandleAllocated()) {
            HWND h = Parent()->Handle();
            MSG m{};
            // Drops the button presses and double clicks in the parent's queue that fall inside
            // the button, and stops at the first release or at the first message outside it. The
            // message range also covers WM_LBUTTONUP.
            while (PeekMessageA(&m, h, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE)) {
                if (m.message == WM_LBUTTONUP) break;
                const TPoint p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
                if (!BoundsRect().Contains(p)) break;
                PeekMessageA(&m, h, m.message, m.message, PM_REMOVE);
            }
        }
        // If no release reached the button while the menu was open, one is made here at the cursor
        // position; with menu_tracking_ still set it does not click.
        if (dragging_) {
            POINT c{};
            GetCursorPos(&c);
            const TPoint p = ScreenToClient({c.x, c.y});
            MouseUp(mbLeft, Shift, p.X, p.Y);
            if (!alive.Alive()) return;
        }
    }
    menu_tracking_ = false;
    // Auto-repeat: the first tick comes after init_pause_, and TimerExpired switches to
    // repeat_interval_. Disabling the timer first restarts the count on each press.
    if (allow_timer_ && dragging_) {
        if (!repeat_timer_) {
            // Owned by the button as a component.
            repeat_timer_ = new TTimer(this);
            repeat_timer_->OnTimer = [this](TObject* s) { TimerExpired(s); };
        }
        repeat_timer_->SetEnabled(false);
        repeat_timer_->SetInterval(static_cast<UINT>(init_pause_));
        repeat_timer_->SetEnabled(true);
    }
}

void TVqSpeedButton::TimerExpired(TObject*) {
    repeat_timer_->SetInterval(static_cast<UINT>(repeat_interval_));
    // Clicks only while the button looks pressed and holds capture, so dragging off pauses
    // repeating without stopping the timer.
    if (state_ == bsDown && MouseCapture()) Click();
}

void TVqSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
    TAliveToken alive = AliveToken();
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!alive.Alive() || !dragging_) return;
    // While dragging, the look follows the pointer: pressed inside, raised outside, and a down
    // button stays exclusive either way.
    TVqButtonState s = down_ ? bsExclusive : bsUp;
    if (ClientRect().Contains({X, Y})) s = down_ ? bsExclusive : bsDown;
    if (s != state_) {
        state_ = s;
        Invalidate();
    }
}

void TVqSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TAliveToken alive = AliveToken();
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!alive.Alive() || Button != mbLeft || !dragging_) return;
    dragging_ = false;
    const bool inside = ClientRect().Contains({X, Y});
    // Group 0 always springs back up. A release inside toggles through SetDown, and a release
    // outside keeps the down flag.
    if (group_index_ == 0) {
        state_ = bsUp;
        Invalidate();
    } else if (inside) {
        SetDown(!down_);
        state_ = down_ ? bsExclusive : bsUp;  // a refused raise keeps the look
        Invalidate();
    } else {
        state_ = down_ ? bsExclusive : bsUp;
        Invalidate();
    }
    // Clicks only on a release inside, and never during the menu path. The hover flag is then
    // rechecked, since the pointer may have left during the drag.
    if (inside && !menu_tracking_) {
        Click();
        if (!alive.Alive()) return;
    }
    if (repeat_timer_) repeat_timer_->SetEnabled(false);
    UpdateMouseInside();
}

void TVqSpeedButton::UpdateMouseInside() {
    POINT c{};
    GetCursorPos(&c);
    // Counts as hovered only when the button is showing, it is the control under the cursor, and
    // this thread's window is active.
    const bool inside = Showing() && FindDragTarget({c.x, c.y}, true) == this && ThreadOwnsActiveWindow();
    if (inside == mouse_inside_) return;
    mouse_inside_ = inside;
    TAliveToken alive = AliveToken();
    if (inside) {
        if (OnMouseEnter && !Silent()) OnMouseEnter(this);
    } else {
        if (OnMouseLeave && !Silent()) OnMouseLeave(this);
    }
    // Flat buttons repaint, because their frame depends on hover.
    if (alive.Alive() && flat_) Invalidate();
}

void TVqSpeedButton::WndProc(TMessage& m) {
    switch (m.Msg) {
        case CM_VQBUTTONPRESSED: {
            TControl* sender = reinterpret_cast<TControl*>(m.LParam);
            // A sender that is not a speed button becomes null, and ButtonPressed ignores it.
            ButtonPressed(static_cast<int>(m.WParam), dynamic_cast<TVqSpeedButton*>(sender));
            return;
        }
        case CM_MOUSEENTER:
        case CM_MOUSELEAVE: {
            // The layer saw the mouse come or go; the button also asks that
            // the program be the active one.
            const bool inside = m.Msg == CM_MOUSEENTER && ThreadOwnsActiveWindow();
            // A repeated state is dropped, so enter and leave each fire once per change.
            if (inside == mouse_inside_) return;
            mouse_inside_ = inside;
            TAliveToken alive = AliveToken();
            if (inside) {
                if (OnMouseEnter && !Silent()) OnMouseEnter(this);
            } else {
                if (OnMouseLeave && !Silent()) OnMouseLeave(this);
            }
            if (alive.Alive() && flat_) Invalidate();
            return;
        }
        case WM_LBUTTONDBLCLK: {
            // Clicks come from the release, not from the layer's click events;
            // a double-click is only news for a button that stays down.
            TAliveToken alive = AliveToken();
            TGraphicControl::WndProc(m);
            if (alive.Alive() && down_) DblClick();
            return;
        }
        case CM_DIALOGCHAR:
            // An enabled, visible button whose caption carries the pressed accelerator clicks, and
            // Result 1 claims the key.
            if (IsAccel(static_cast<WORD>(m.WParam), Caption()) && Enabled() && Visible()) {
                Click();
                m.Result = 1;
            }
            return;
        case CM_ENABLEDCHANGED:
        case CM_TEXTCHANGED:
        case CM_FONTCHANGED:
        case CM_SYSCOLORCHANGE:
            // Falls through to the base handler after invalidating.
            Invalidate();
            break;
        default:
            break;
    }
    TGraphicControl::WndProc(m);
}

// Draws the border and shrinks R to the area inside it. Flat: a one-pixel edge plus one more
// pixel. Win31: a black frame, then a one-pixel edge. Otherwise: a two-pixel edge. Every style
// shrinks R by 2 on each side.
void TVqSpeedButton::DrawFrame(HDC DC, TRect& R, bool Pressed, bool Inactive) {
    RECT r{R.Left, R.Top, R.Right, R.Bottom};
    if (flat_) {
        DrawEdge(DC, &r, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
        InflateRect(&r, -1, -1);
    } else if (style_ == bsWin31) {
        FrameRect(DC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&r, -1, -1);
        DrawEdge(DC, &r, Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
    } else {
        DrawEdge(DC, &r, Pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    R = {r.left, r.top, r.right, r.bottom};
}

void TVqSpeedButton::DrawDropDownMark(HDC DC, int X, int Y) {
    // A small arrow pointing down, 5 pixels wide.
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(state_ == bsDisabled ? clBtnShadow : clBtnText));
    HGDIOBJ old = SelectObject(DC, pen);
    // Rows of 5, 3 and 1 pixels, since LineTo leaves out its end pixel; each row sits one lower
    // and one further in.
    for (int i = 0; i < 3; ++i) {
        MoveToEx(DC, X + i, Y + i, nullptr);
        LineTo(DC, X + 5 - i, Y + i);
    }
    SelectObject(DC, old);
    DeleteObject(pen);
}

void TVqSpeedButton::Paint() {
    // Enable changes show up here: a disabled button draws disabled and ends any drag, and a
    // re-enabled one returns to exclusive or up.
    if (!Enabled()) {
        state_ = bsDisabled;
        dragging_ = false;
    } else if (state_ == bsDisabled) {
        state_ = down_ && group_index_ != 0 ? bsExclusive : bsUp;
    }
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return;
    // A flat button away from the pointer is inactive and draws no frame unless it is exclusive.
    const bool inactive = flat_ && !mouse_inside_;
    // Everything is drawn off-screen and copied in one BitBlt at the end.
    TBitmap bmp(w, h);
    TCanvas& c = bmp.Canvas();
    HDC dc = c.Handle();
    c.Brush().SetColor(clBtnFace);
    c.Brush().SetStyle(bsSolid);
    c.FillRect(Rect(0, 0, w, h));
    // The parent's background goes over the face fill, so a transparent button shows what lies
    // behind it.
    if (transparent_) PaintParentBackground(this, dc);
    TRect r = Rect(0, 0, w, h);
    const bool pressed = state_ == bsDown || state_ == bsExclusive;
    // Without a frame the area still shrinks by 2, so the glyph sits where it would with one.
    if (!inactive || state_ == bsExclusive)
        DrawFrame(dc, r, pressed, inactive);
    else
        r = {r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2};
    // Exclusive non-transparent buttons get the checker inside the frame, except a flat one under
    // the pointer.
    if (state_ == bsExclusive && !transparent_ && (!flat_ || inactive)) {
        HBRUSH b = DitherBrush();
        RECT fr{r.Left, r.Top, r.Right, r.Bottom};
        FillRect(dc, &fr, b);
        DeleteObject(b);
    }
    // Pressed content shifts one pixel right and down: on a 25x25 button the inner 2..23 becomes
    // 3..24.
    if (pressed) r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    // PaintGlyph reads this to choose the grayed image.
    paint_inactive_ = inactive && grayed_inactive_;
    c.Font().Assign(Font());
    PaintGlyph(c, r, state_, transparent_);
    BitBlt(Canvas().Handle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

void TVqSpeedButton::PaintGlyph(TCanvas& Canvas, TRect R, TVqButtonState State, bool Transparent) {
    HDC dc = Canvas.Handle();
    // The drop-down mark takes 8 pixels from the right, with its 3 rows centred vertically.
    if (mark_drop_down_ && drop_down_menu_) {
        R.Right -= 8;
        DrawDropDownMark(dc, R.Right + 1, R.Top + (R.Height() - 3) / 2);
    }
    const int gw = glyph_.ImageWidth(), gh = glyph_.ImageHeight();
    const bool side = layout_ == blGlyphLeft || layout_ == blGlyphRight;
    // Room for the caption: the button less a 2-pixel border on each side,
    // and the glyph beside it when it stands beside.
    int room_w = R.Width() - 4 - (side && gw > 0 ? gw + spacing_ : 0);
    // A positive margin also comes off the room for text.
    if (margin_ > 0) room_w -= margin_;
    room_w = LargerOf(room_w, 0);
    std::string text = Caption();
    Canvas.Font().Assign(Font());
    // Selects the font into the context for the platform's text calls.
    (void)Canvas.TextWidth(" ");
    // Without wrapping, each line is shortened to fit room_w on its own, and the lines are
    // rejoined with CR LF.
    if (!word_wrap_) {
        std::string out;
        for (const std::string& l : Lines(text)) {
            if (!out.empty()) out += "\r\n";
            out += ShortenTextToWidth(l, Canvas, room_w);
        }
        text = out;
    }
    RECT tr{0, 0, room_w, 0};
    int tw = 0, th = 0;
    if (!text.empty()) {
        // DT_CALCRECT only measures; with no text, tw and th stay 0.
        DrawTextA(dc, text.c_str(), -1, &tr, DT_CALCRECT | (word_wrap_ ? DT_WORDBREAK : 0));
        tw = WidthOfRect(tr);
        th = HeightOfRect(tr);
    }
    // Spacing counts only when both a glyph and text are present.
    const int gap = gw > 0 && tw > 0 ? spacing_ : 0;
    int gx = 0, gy = 0, tx = 0, ty = 0;
    // Glyph left with margin -1, R 0..60, gw 16, gap 4 and tw 30: total is 50, start is 5, the
    // glyph lands at 5 and the text at 25.
    if (side) {
        const int total = gw + gap + tw;
        int start = margin_ < 0 ? R.Left + (R.Width() - total) / 2 : R.Left + margin_;
        if (layout_ == blGlyphLeft) {
            gx = start;
            tx = gx + gw + gap;
        } else {
            // With the glyph on the right and a margin set, the block ends margin pixels before
            // the right edge.
            tx = margin_ < 0 ? start : R.Right - margin_ - total;
            gx = tx + tw + gap;
        }
        gy = R.Top + (R.Height() - gh) / 2;
        ty = R.Top + (R.Height() - th) / 2;
    } else {
        const int total = gh + gap + th;
        int start = margin_ < 0 ? R.Top + (R.Height() - total) / 2 : R.Top + margin_;
        if (layout_ == blGlyphTop) {
            gy = start;
            ty = gy + gh + gap;
        } else {
            ty = margin_ < 0 ? start : R.Bottom - margin_ - total;
            gy = ty + th + gap;
        }
        gx = R.Left + (R.Width() - gw) / 2;
        tx = R.Left + (R.Width() - tw) / 2;
    }
    if (gw > 0) glyph_.Draw(dc, gx, gy, State, paint_inactive_);
    if (tw <= 0) return;
    // With the glyph above or below, the caption is aligned across the button.
    RECT out{tx, ty, tx + tw, ty + th};
    // Above or below the glyph, the text rect spans the button less 2 pixels on each side, so
    // alignment applies across it.
    if (!side) {
        out.left = R.Left + 2;
        out.right = R.Right - 2;
    }
    UINT flags = alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
    if (!side && alignment_ != taCenter) flags = alignment_ == taLeftJustify ? DT_LEFT : DT_RIGHT;
    if (word_wrap_) flags |= DT_WORDBREAK;
    SetBkMode(dc, TRANSPARENT);
    // Disabled text: a highlight copy one pixel down-right first, then the shadow colour over it
    // at the true place.
    if (State == bsDisabled) {
        RECT o = out;
        OffsetRect(&o, 1, 1);
        SetTextColor(dc, ColorToRGB(clBtnHighlight));
        DrawTextA(dc, text.c_str(), -1, &o, flags);
        SetTextColor(dc, ColorToRGB(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToRGB(Font().Color()));
    }
    DrawTextA(dc, text.c_str(), -1, &out, flags);
}

}  // namespace bramble
