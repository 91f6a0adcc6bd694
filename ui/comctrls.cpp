/*
 * Wraps the platform's status bar, progress bar, rich edit and tab control as library controls.
 * The status bar, progress bar and page control keep each setting in a field and send it to the
 * window only when a handle exists; their CreateWnd replays the stored settings once the window is
 * made. Status panels are owned by TStatusPanels and call back into the bar to refresh one part or
 * the whole layout. Tab sheets and the page control point at each other through page_control_ and
 * pages_, and tab positions count only pages whose tab is visible. Notifications from the controls
 * come back as CN_ messages handled in WndProc.
 */
#include "ui/comctrls.h"

#include <richedit.h>

#include <algorithm>

namespace bramble {

// ---- status bar ----------------------------------------------------------------------------------

void TStatusPanel::SetText(const std::string& v) {
    text_ = v;
    // Only this panel's part is resent; UpdatePanel does nothing without a window or in simple
    // mode, so the stored text is what CreateWnd or a later UpdatePanels applies.
    owner_->UpdatePanel(Index());
}
void TStatusPanel::SetWidth(int v) {
    width_ = v;
    // A width moves the right edge of every following part, so the whole layout is recomputed.
    owner_->UpdatePanels();
}
void TStatusPanel::SetAlignment(TAlignment v) {
    alignment_ = v;
    owner_->UpdatePanel(Index());
}
void TStatusPanel::SetStyle(TStatusPanelStyle v) {
    style_ = v;
    owner_->UpdatePanel(Index());
}
void TStatusPanel::SetBevel(TStatusPanelBevel v) {
    bevel_ = v;
    owner_->UpdatePanel(Index());
}
int TStatusPanel::Index() const {
    // Finds the panel by pointer in the owner's list, costing one pass per setter call; -1 if the
    // panel is not in it.
    auto& l = owner_->panels_.panels_;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].get() == this) return static_cast<int>(i);
    return -1;
}

TStatusPanel* TStatusPanels::Add() {
    // The collection owns the panel; the returned pointer holds until Delete or Clear destroys it.
    panels_.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(owner_)));
    owner_->UpdatePanels();
    return panels_.back().get();
}

TStatusPanel* TStatusPanels::Items(int Index) const {
    // An index outside 0..Count()-1 raises EListError, e.g. "List index out of bounds (5)".
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, Index));
    return panels_[static_cast<size_t>(Index)].get();
}

void TStatusPanels::Delete(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError(Format(SListIndexError, Index));
    panels_.erase(panels_.begin() + Index);
    owner_->UpdatePanels();
}

void TStatusPanels::Clear() {
    panels_.clear();
    owner_->UpdatePanels();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner), panels_(this) {
    SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csAcceptsControls});
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

void TStatusBar::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    CreateSubClass(P, STATUSCLASSNAMEA);
    // The bar is placed by the alignment, not by itself.
    P.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NOMOVEY | WS_CLIPCHILDREN;
    // The size grip is a creation style, which is why SetSizeGrip recreates the window.
    if (size_grip_) P.Style |= SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
    TWinControl::CreateWnd();
    UpdatePanels();
}

void TStatusBar::UpdatePanels() {
    if (!HandleAllocated()) return;
    HWND h = Handle();
    // Sent on every update so the control's single-part mode always matches simple_panel_.
    SendMessageA(h, SB_SIMPLE, simple_panel_, 0);
    if (simple_panel_) {
        // Part index 255 addresses the simple-mode text rather than any numbered part.
        SendMessageA(h, SB_SETTEXTA, 255, reinterpret_cast<LPARAM>(simple_text_.c_str()));
        return;
    }
    std::vector<int> parts;
    int x = 0;
    for (int i = 0; i < panels_.Count(); ++i) {
        x += panels_.Items(i)->width_;
        // Parts are given as accumulated right edges, the last as -1 to stretch to the bar's end:
        // widths 50, 80, 30 give {50, 130, -1}, so the last panel's width is never used.
        parts.push_back(i == panels_.Count() - 1 ? -1 : x);
    }
    // With no panels one stretching part is still set, giving a single empty area.
    if (parts.empty()) parts.push_back(-1);
    SendMessageA(h, SB_SETPARTS, parts.size(), reinterpret_cast<LPARAM>(parts.data()));
    for (int i = 0; i < panels_.Count(); ++i) UpdatePanel(i);
}

void TStatusBar::UpdatePanel(int Index) {
    if (!HandleAllocated() || simple_panel_ || Index < 0 || Index >= panels_.Count()) return;
    TStatusPanel* p = panels_.Items(Index);
    // The part index sits in the low byte of wParam, with the drawing flags OR'd above it.
    WPARAM flags = static_cast<WPARAM>(Index);
    if (p->bevel_ == pbNone) flags |= SBT_NOBORDERS;
    // Any other bevel adds no flag and keeps the control's default border.
    if (p->bevel_ == pbRaised) flags |= SBT_POPOUT;
    std::string t = p->text_;
    if (p->style_ == psOwnerDraw) {
        flags |= SBT_OWNERDRAW;
        // An owner-drawn part gets the panel pointer instead of text; WndProc finds the panel
        // again by itemID.
        SendMessageA(Handle(), SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(p));
        return;
    }
    // The status control centres text after one tab and right-aligns text after two.
    if (p->alignment_ == taCenter) t = "\t" + t;
    if (p->alignment_ == taRightJustify) t = "\t\t" + t;
    SendMessageA(Handle(), SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(t.c_str()));
}

void TStatusBar::SetSimplePanel(bool v) {
    simple_panel_ = v;
    UpdatePanels();
}

void TStatusBar::SetSimpleText(const std::string& v) {
    simple_text_ = v;
    // Outside simple mode the text is only stored, and SetSimplePanel shows it later through
    // UpdatePanels.
    if (HandleAllocated() && simple_panel_) SendMessageA(Handle(), SB_SETTEXTA, 255, reinterpret_cast<LPARAM>(v.c_str()));
}

void TStatusBar::SetSizeGrip(bool v) {
    if (v == size_grip_) return;
    size_grip_ = v;
    RecreateWnd();
}

TRect TStatusBar::PanelRect(int Index) {
    RECT r{};
    // r starts zeroed, so a part the control does not fill comes back as an empty rectangle.
    SendMessageA(Handle(), SB_GETRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&r));
    return {r.left, r.top, r.right, r.bottom};
}

void TStatusBar::WndProc(TMessage& m) {
    if (m.Msg == CN_DRAWITEM) {
        auto& d = *reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        // The canvas borrows the system's DC only for this draw; Detach clears it on every exit,
        // including an exception thrown by OnDrawPanel.
        canvas_.SetHandle(d.hDC);
        struct Detach {
            TCanvas& c;
            ~Detach() { c.SetHandle(nullptr); }
        } detach{canvas_};
        canvas_.Font().Assign(Font());
        canvas_.Brush().SetColor(clBtnFace);
        int i = static_cast<int>(d.itemID);
        // The range check keeps a part the panel list no longer has from reaching Items, which
        // would throw.
        if (OnDrawPanel && i >= 0 && i < panels_.Count() && !Silent())
            OnDrawPanel(this, panels_.Items(i), Rect(d.rcItem.left, d.rcItem.top, d.rcItem.right, d.rcItem.bottom));
        // A result of 1 marks the draw as done and skips the default handling.
        m.Result = 1;
        return;
    }
    TWinControl::WndProc(m);
}

// ---- progress bar -------------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks});
    SetBounds(0, 0, 150, 16);
}

void TProgressBar::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    CreateSubClass(P, PROGRESS_CLASSA);
    if (smooth_) P.Style |= PBS_SMOOTH;
}

void TProgressBar::CreateWnd() {
    TWinControl::CreateWnd();
    // Range goes first so the stored position is clamped by it; reading the position back keeps
    // position_ equal to what the bar shows.
    SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
    SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
    position_ = static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0));
}

void TProgressBar::SetMin(int v) {
    min_ = v;
    SendRange();
}

void TProgressBar::SetMax(int v) {
    max_ = v;
    SendRange();
}

void TProgressBar::SendRange() {
    if (!HandleAllocated()) {
        // Without a window the same clamp is done here; std::max keeps clamp's bounds ordered, so
        // min 10 and max 5 force the position to 10.
        position_ = std::clamp(position_, min_, std::max(min_, max_));
        return;
    }
    SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
    // The platform's bar pulls its position into the new range: the copy
    // here follows, so reading the position never has to ask the window.
    position_ = static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0));
}

int TProgressBar::Position() const { return position_; }

void TProgressBar::SetPosition(int v) {
    // With min 0 and max 100, SetPosition(150) stores and sends 100.
    position_ = std::clamp(v, min_, std::max(min_, max_));
    if (HandleAllocated()) SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

void TProgressBar::SetStep(int v) {
    step_ = v;
    if (HandleAllocated()) SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(v), 0);
}

void TProgressBar::StepIt() {
    // The platform's bar wraps to the start at the end.
    int p = Position() + step_;
    // With min 0, max 100, position 95 and step 10: p is 105, which wraps to 0 + 5 - 1 = 4.
    if (p > max_) p = min_ + (p - max_) - 1;
    SetPosition(p);
}

// Unlike StepIt, this clamps at the ends instead of wrapping.
void TProgressBar::StepBy(int Delta) { SetPosition(Position() + Delta); }

void TProgressBar::SetSmooth(bool v) {
    if (v == smooth_) return;
    smooth_ = v;
    // Smoothness is a creation style, so the window is rebuilt.
    RecreateWnd();
}

// ---- rich edit ---------------------------------------------------------------------------------

namespace {
const char* RichEditClass() {
    // The lambda runs once; whichever library loads first fixes the class for the rest of the
    // process, with the plain edit as the last fallback.
    static const char* cls = [] {
        if (LoadLibraryA("riched20.dll")) return RICHEDIT_CLASSA;  // "RichEdit20A"
        if (LoadLibraryA("riched32.dll")) return "RICHEDIT";
        return "EDIT";
    }();
    return cls;
}
}  // namespace

TRichEdit::TRichEdit(TComponent* AOwner) : TCustomMemo(AOwner) {}

// False means the control is a plain edit, and rich-edit-only messages are skipped.
bool TRichEdit::Available() { return std::string(RichEditClass()) != "EDIT"; }

void TRichEdit::CreateParams(TCreateParams& P) {
    TCustomMemo::CreateParams(P);
    // Replace the plain edit base taken by the memo with the rich edit.
    std::string base = P.WinClassName.substr(0, P.WinClassName.rfind(':'));
    P.WinClassName = base;
    CreateSubClass(P, RichEditClass());
}

void TRichEdit::CreateWnd() {
    TCustomMemo::CreateWnd();
    // A rich edit sends EN_CHANGE only when ENM_CHANGE is in its event mask.
    SendMessageA(Handle(), EM_SETEVENTMASK, 0, ENM_CHANGE);
    SendMessageA(Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
}

void TRichEdit::UpdateMaxLength() {
    if (!Available()) {
        TCustomMemo::UpdateMaxLength();
        return;
    }
    // The rich edit's own default is 32,767 characters (and 0 means 64 K):
    // far too little for the log of a long run, so no MaxLength means as
    // much as memory holds.
    LPARAM limit = MaxLength() > 0 ? MaxLength() : 0x7FFFFFFE;
    SendMessageA(Handle(), EM_EXLIMITTEXT, 0, limit);
}

// ---- page control --------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
    // Sheets start hidden; SetActivePage shows only the active one.
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    Destroying();
    // Unlinking keeps the control from holding a pointer to this sheet and lets it choose another
    // active page.
    if (page_control_) page_control_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* v) {
    if (v == page_control_) return;
    if (page_control_) page_control_->RemovePage(this);
    SetParent(v);
    // InsertPage sets page_control_ and RemovePage clears it, so the field follows the control's
    // list.
    if (v) v->InsertPage(this);
}

int TTabSheet::PageIndex() const {
    if (!page_control_) return -1;
    auto& l = page_control_->pages_;
    auto it = std::find(l.begin(), l.end(), this);
    return it == l.end() ? -1 : static_cast<int>(it - l.begin());
}

void TTabSheet::SetPageIndex(int v) {
    if (!page_control_) return;
    auto& l = page_control_->pages_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    // After removal the index is clamped to the new size: with three pages, SetPageIndex(7) puts
    // the sheet last.
    v = std::clamp(v, 0, static_cast<int>(l.size()));
    l.insert(l.begin() + v, this);
    page_control_->UpdateTabs();
}

void TTabSheet::SetTabVisible(bool v) {
    tab_visible_ = v;
    if (page_control_) {
        // Hiding the active page's tab leaves no page active; none is chosen in its place.
        if (!v && page_control_->active_ == this) page_control_->SetActivePage(nullptr);
        page_control_->UpdateTabs();
    }
}

void TTabSheet::SetImageIndex(int v) {
    image_index_ = v;
    if (page_control_) page_control_->UpdateTabs();
}

void TTabSheet::WndProc(TMessage& m) {
    TWinControl::WndProc(m);
    // Runs after the base handling, so the caption read by UpdateTabs is already the new one.
    if (m.Msg == CM_TEXTCHANGED && page_control_) page_control_->UpdateTabs();
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
    SetControlStyle({csAcceptsControls, csDoubleClicks});
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
}

TPageControl::~TPageControl() {
    Destroying();
    // Clearing the back-links stops sheet destructors from calling RemovePage on this control.
    for (TTabSheet* p : pages_) p->page_control_ = nullptr;
    pages_.clear();
    active_ = nullptr;
}

void TPageControl::CreateParams(TCreateParams& P) {
    TWinControl::CreateParams(P);
    CreateSubClass(P, WC_TABCONTROLA);
    P.Style |= WS_CLIPCHILDREN;
    // Without these class styles a resize does not repaint the whole window.
    P.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TPageControl::CreateWnd() {
    TWinControl::CreateWnd();
    if (images_) SendMessageA(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_->Handle()));
    UpdateTabs();
}

void TPageControl::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    // Drops the image list when it is freed, so later sends never use a destroyed list.
    if (Operation == opRemove && AComponent == images_) images_ = nullptr;
}

void TPageControl::SetImages(TCustomImageList* v) {
    if (images_) images_->RemoveFreeNotification(this);
    images_ = v;
    if (v) v->FreeNotification(this);
    if (HandleAllocated())
        SendMessageA(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(v ? v->Handle() : nullptr));
}

void TPageControl::InsertPage(TTabSheet* Page) {
    // A page already in the list is ignored, so a sheet never appears twice.
    if (std::find(pages_.begin(), pages_.end(), Page) != pages_.end()) return;
    pages_.push_back(Page);
    Page->page_control_ = this;
    UpdateTabs();
    // The first page with a visible tab becomes active if none is.
    if (!active_ && Page->tab_visible_) SetActivePage(Page);
}

void TPageControl::RemovePage(TTabSheet* Page) {
    pages_.erase(std::remove(pages_.begin(), pages_.end(), Page), pages_.end());
    Page->page_control_ = nullptr;
    if (active_ == Page) {
        active_ = nullptr;
        // While the control is being destroyed no new page is chosen and tabs are not rebuilt.
        if (!ComponentState().contains(csDestroying)) {
            for (TTabSheet* p : pages_)
                if (p->tab_visible_) {
                    SetActivePage(p);
                    break;
                }
        }
    }
    if (!ComponentState().contains(csDestroying)) UpdateTabs();
}

// Only pages with visible tabs are counted: with pages A (hidden), B and C, B is tab 0 and C is
// tab 1.
int TPageControl::TabIndexOf(const TTabSheet* Page) const {
    int t = 0;
    for (TTabSheet* p : pages_) {
        if (!p->tab_visible_) continue;
        if (p == Page) return t;
        ++t;
    }
    return -1;
}

TTabSheet* TPageControl::PageOfTab(int TabIndex) const {
    int t = 0;
    for (TTabSheet* p : pages_) {
        if (!p->tab_visible_) continue;
        if (t == TabIndex) return p;
        ++t;
    }
    return nullptr;
}

void TPageControl::UpdateTabs() {
    if (!HandleAllocated()) return;
    HWND h = Handle();
    // Tabs are rebuilt from nothing on every change, so tab indices always follow pages_ order.
    SendMessageA(h, TCM_DELETEALLITEMS, 0, 0);
    int t = 0;
    for (TTabSheet* p : pages_) {
        if (!p->tab_visible_) continue;
        std::string cap = p->Caption();
        TCITEMA it{};
        it.mask = TCIF_TEXT | TCIF_IMAGE;
        it.pszText = cap.data();
        it.iImage = p->image_index_;
        SendMessageA(h, TCM_INSERTITEMA, static_cast<WPARAM>(t++), reinterpret_cast<LPARAM>(&it));
    }
    // TabIndexOf(nullptr) gives -1, which leaves no tab selected.
    SendMessageA(h, TCM_SETCURSEL, static_cast<WPARAM>(TabIndexOf(active_)), 0);
    Realign();
}

TRect TPageControl::DisplayRect() {
    RECT r{0, 0, Width(), Height()};
    if (HandleAllocated()) {
        GetClientRect(Handle(), &r);
        // TCM_ADJUSTRECT with FALSE shrinks the client rectangle to the area under the tabs.
        SendMessageA(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    }
    return {r.left, r.top, r.right, r.bottom};
}

void TPageControl::AlignControls(TControl* AControl, TRect& Rect) {
    TRect d = DisplayRect();
    // Every page, hidden ones too, gets the display area, so switching pages needs no later move.
    for (TTabSheet* p : pages_) p->SetBounds(d.Left, d.Top, d.Width(), d.Height());
    TWinControl::AlignControls(AControl, d);
}

void TPageControl::SetActivePage(TTabSheet* v) {
    // A page belonging to another control is ignored.
    if (v && v->page_control_ != this) return;
    if (v == active_) return;
    TTabSheet* old = active_;
    active_ = v;
    if (v) {
        TRect d = DisplayRect();
        v->SetBounds(d.Left, d.Top, d.Width(), d.Height());
        // The new page is shown and raised before the old one is hidden.
        v->SetVisible(true);
        v->BringToFront();
        if (v->HandleAllocated())
            SetWindowPos(v->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (old) old->SetVisible(false);
    // Keeps the highlighted tab matching when the page changes from code rather than a click.
    if (HandleAllocated()) SendMessageA(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(TabIndexOf(v)), 0);
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int v) {
    SetActivePage(v >= 0 && v < PageCount() ? pages_[static_cast<size_t>(v)] : nullptr);
}

void TPageControl::WndProc(TMessage& m) {
    if (m.Msg == CN_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
        if (hdr->code == TCN_SELCHANGING) {
            bool allow = true;
            if (OnChanging && !Silent()) OnChanging(this, allow);
            // A nonzero result stops the tab control from changing selection; OnChanging vetoes by
            // clearing allow.
            m.Result = allow ? 0 : 1;
            return;
        }
        if (hdr->code == TCN_SELCHANGE) {
            // The control has already moved its selection; the tab index is mapped back to a page
            // through the visible tabs.
            int t = static_cast<int>(SendMessageA(Handle(), TCM_GETCURSEL, 0, 0));
            SetActivePage(PageOfTab(t));
            if (OnChange && !Silent()) OnChange(this);
            return;
        }
        // Other tab control notifications are not passed on to the base handling.
        return;
    }
    TWinControl::WndProc(m);
}

}  // namespace bramble
