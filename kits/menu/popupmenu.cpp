/*
 * Implements the popup menu component and one showing of its window chain. TrackPopup closes any
 * other open chain, fires the popup event, adds a temporary "(Empty)" item to an empty source and
 * places the top window. Popup then runs its own message loop until that window closes, reports
 * OnMenuClose and calls RunChosen last. Windows only record a choice through SetChosen, so the
 * item's click runs after every window is hidden. Alive tokens are checked after each event
 * handler, because a handler may free the menu or its items.
 */
#include "kits/menu/popupmenu.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>

#include "kits/menu/itemcontrols.h"
#include "kits/menu/itemdraw.h"
#include "kits/menu/menustate.h"
#include "kits/menu/menutext.h"
#include "kits/menu/tooltip.h"
#include "ui/canvasext.h"
#include "ui/forms.h"

namespace bramble {

TCustomPopupMenu2000::TCustomPopupMenu2000(TComponent* AOwner) : T_LFM_PopupMenu(AOwner) {}

TCustomPopupMenu2000::~TCustomPopupMenu2000() {
    // Shown as an item's own menu inside another chain, it takes that chain
    // down with it.
    TCustomPopupMenu2000* active = ActivePopup();
    // The walk runs only while another menu's chain is active. It goes down that chain's child
    // windows looking for a level owned by this menu.
    for (TPopupMenu2000Form* f = active && active != this ? active->Window() : nullptr; f; f = f->ChildForm())
        if (f->popup_ == this) {
            CloseActiveMenus(true);
            break;
        }
    if (ActivePopup() == this) SetActivePopup(nullptr);
    // The floating windows and the main window are freed before the "(Empty)" items they may still
    // point at are deleted.
    floating_.clear();
    window_.reset();
    RemoveEmptyItems();
}

void TCustomPopupMenu2000::Loaded() {
    // The base class finishes loading first, so the items exist when LoadMenuState reads their
    // saved state.
    T_LFM_PopupMenu::Loaded();
    LoadMenuState(this);
}

// Matches against the item tree through KeyMatchesShortCut instead of the base class test.
bool TCustomPopupMenu2000::IsShortCut(TShortCut Value) { return KeyMatchesShortCut(Value, Items()); }

void TCustomPopupMenu2000::SetParentFont(bool v) {
    parent_font_ = v;
    // Turning one switch on clears the other. Turning it off leaves the other alone, so both can
    // be false, and then Font is used.
    if (v) system_font_ = false;
}

void TCustomPopupMenu2000::SetSystemFont(bool v) {
    system_font_ = v;
    if (v) parent_font_ = false;
}

void TCustomPopupMenu2000::SetShowHint(bool v) {
    // Only a real change gives up ParentShowHint; setting the current value again keeps the parent
    // link.
    if (v == show_hint_) return;
    show_hint_ = v;
    parent_show_hint_ = false;
}

void TCustomPopupMenu2000::SetParentShowHint(bool v) {
    parent_show_hint_ = v;
    // Turning the link off keeps the current ShowHint value. Turning it on copies the owner's
    // value, or false when the owner is not a control.
    if (!v) return;
    auto* owner = dynamic_cast<TControl*>(Owner());
    show_hint_ = owner && owner->ShowHint();
}

void TCustomPopupMenu2000::SetStatusBar(TStatusBar* v) {
    // The free notification moves from the old bar to the new one, so Notification can clear the
    // pointer when the bar is destroyed.
    if (status_bar_) status_bar_->RemoveFreeNotification(this);
    status_bar_ = v;
    if (v) v->FreeNotification(this);
}

void TCustomPopupMenu2000::Notification(TComponent* AComponent, TOperation Operation) {
    T_LFM_PopupMenu::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == status_bar_) status_bar_ = nullptr;
    if (AComponent == attached_) attached_ = nullptr;
    // A freed "(Empty)" item's slot is set to null rather than erased, so RemoveEmptyItems skips
    // it instead of deleting it twice.
    for (auto& e : empty_items_)
        if (e == AComponent) e = nullptr;
}

TMenuItem* TCustomPopupMenu2000::GetMenuSource(HMENU& Native) {
    // Native is written on every call. The attached item's subitems replace the menu's own items
    // whenever one is set.
    Native = native_;
    return attached_ ? attached_ : Items();
}

TCustomForm* TCustomPopupMenu2000::OwnerForm() const {
    // The popup component's form comes first. After that, the owner chain is walked and the first
    // form, or the first control with a working form, wins.
    if (auto* c = dynamic_cast<TControl*>(PopupComponent()))
        if (TCustomForm* f = GetWorkingForm(c)) return f;
    for (TComponent* o = Owner(); o; o = o->Owner()) {
        if (auto* f = dynamic_cast<TCustomForm*>(o)) return f;
        if (auto* c = dynamic_cast<TControl*>(o))
            if (TCustomForm* f = GetWorkingForm(c)) return f;
    }
    return nullptr;
}

void TCustomPopupMenu2000::AddEmptyTo(TMenuItem* Parent) {
    // The item has no owner. The free notification and the empty_items_ list are what let
    // RemoveEmptyItems delete it later.
    auto* e = new TMenuItem2000(nullptr);
    e->SetCaption("(Empty)");
    e->SetShortCutList("");
    e->SetEnabled(false);
    Parent->Add(e);
    e->FreeNotification(this);
    empty_items_.push_back(e);
}

void TCustomPopupMenu2000::AddEmptyItem() {
    HMENU native = nullptr;
    TMenuItem* source = GetMenuSource(native);
    // An empty source gets the placeholder only when no platform menu is attached; with one, its
    // entries fill the window instead.
    if (source && source->Count() == 0 && !native) AddEmptyTo(source);
}

void TCustomPopupMenu2000::RemoveEmptyItems() {
    // "(Empty)" stands only while the menu is shown.
    std::vector<TMenuItem2000*> items;
    // The list is taken out before deleting, so the member is already empty while the items go and
    // a repeat call finds nothing.
    items.swap(empty_items_);
    for (TMenuItem2000* e : items)
        if (e) {
            // The notification is dropped first, so deleting the item does not call back into
            // Notification.
            e->RemoveFreeNotification(this);
            delete e;
        }
}

void TCustomPopupMenu2000::ResetExpansion() {
    if (window_) window_->expanded_ = false;
    // The flag stays when mfHiddenAsRegular is set, since hidden items are then shown as regular
    // items anyway.
    if (!options_.Flags.contains(mfHiddenAsRegular)) options_.Flags.erase(mfHiddenIsVisible);
}

bool TCustomPopupMenu2000::IsFormOpen() const { return window_ && window_->IsOpen(); }

TPopupMenu2000Form* TCustomPopupMenu2000::GetDeepestForm() const {
    TPopupMenu2000Form* f = window_.get();
    while (f && f->ChildForm() && f->ChildForm()->IsOpen()) f = f->ChildForm();
    return f;
}

bool TCustomPopupMenu2000::TrackPopup(int X, int Y, TMenuItem* ForItem) {
    // An item's own menu opens over its open chain; any other closes it.
    if (!ForItem) CloseActiveMenus(false);
    RemoveEmptyItems();
    // Taken before any handler runs; OnPopup or DoPopup may free this menu.
    TAliveToken alive = AliveToken();
    chosen_ = nullptr;
    chose_native_ = false;
    SetActivePopup(this);
    if (ForItem) {
        if (OnPopup) OnPopup(ForItem);
    } else {
        DoPopup(this);
    }
    // Freed during the popup event: true (not shown) is returned without touching any member.
    if (!alive.Alive()) return true;
    AddEmptyItem();
    // The top window is created on the first showing and reused afterwards.
    if (!window_) window_ = std::make_unique<TPopupMenu2000Form>(this, nullptr);
    // Without a bar link, each showing starts with the hidden items collapsed again.
    if (!Bar) ResetExpansion();
    HMENU native = nullptr;
    TMenuItem* source = GetMenuSource(native);
    window_->SetItems(source, native);
    window_->UpAnchor = UpAnchor;
    // PlaceAndShow fails when the chain was marked closing while pending mouse moves were
    // processed. The window is then hidden and the active pointer released.
    if (!window_->PlaceAndShow(X, Y)) {
        window_->CloseWindow();
        if (ActivePopup() == this) SetActivePopup(nullptr);
        return true;
    }
    if (SelectFirstOnShow) window_->SetInitialSelection(true);
    return false;
}

void TCustomPopupMenu2000::Popup(int X, int Y) {
    TAliveToken alive = AliveToken();
    // TrackPopup returns true when nothing was shown, so shown is its negation.
    bool shown = !TrackPopup(X, Y);
    if (shown) {
        MSG m;
        // Pumps messages until this menu is freed or its top window is hidden or shrunk to
        // nothing.
        while (alive.Alive() && IsFormOpen()) {
            BOOL got = GetMessageA(&m, nullptr, 0, 0);
            if (got <= 0) {
                // The program is ending: the quit goes on to the outer loop.
                PostQuitMessage(got == 0 ? static_cast<int>(m.wParam) : 0);
                if (alive.Alive()) CloseActiveMenus(true);
                break;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    if (!alive.Alive()) return;
    // The active pointer is cleared only if it is still this menu; a handler may already have made
    // another menu active.
    if (ActivePopup() == this && !IsFormOpen()) SetActivePopup(nullptr);
    RestoreCaret();
    RemoveEmptyItems();
    if (shown && OnMenuClose) {
        // Cancelled is true unless a platform entry was chosen or a chosen item is still alive.
        OnMenuClose(this, !chose_native_ && (!chosen_ || !chosen_alive_.Alive()));
        if (!alive.Alive()) return;
    }
    RunChosen();
    // Nothing here after the command: it may have freed this menu.
}

void TCustomPopupMenu2000::SetChosen(TMenuItem* Item, TCustomPopupMenu2000* By) {
    // The alive tokens let RunChosen detect an item or menu freed between the choice and the run.
    chosen_ = Item;
    chosen_alive_ = Item ? Item->AliveToken() : TAliveToken();
    // By is kept only when it is a different menu, such as an item's own menu opened inside this
    // chain.
    chosen_by_ = By && By != this ? By : nullptr;
    chosen_by_alive_ = chosen_by_ ? chosen_by_->AliveToken() : TAliveToken();
}

bool TCustomPopupMenu2000::CloseQuery() {
    bool can = true;
    // CanClose starts true, so a missing handler lets the menu close.
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomPopupMenu2000::RunChosen() {
    TMenuItem* item = chosen_;
    // Falls back to this menu when the menu the item was chosen in has been freed.
    TCustomPopupMenu2000* by = chosen_by_ && chosen_by_alive_.Alive() ? chosen_by_ : this;
    // Cleared before running, so a nested Popup or a second RunChosen does not run the same
    // command twice.
    chosen_ = nullptr;
    chosen_by_ = nullptr;
    if (!item || !chosen_alive_.Alive()) return;
    TAliveToken alive = item->AliveToken();
    if (by->OnMenuCommand) by->OnMenuCommand(item);
    // If OnMenuCommand freed the item, its Click is skipped.
    if (!alive.Alive()) return;
    item->Click();
}

}  // namespace bramble

