// The menu bar on a toolbar that floats, driven by real input: the form it
// belongs to keeps the activation and the keyboard through a mouse choice
// from a drop-down, as it does with the bar docked.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "kits/menu/menu_form.h"
#include "kits/menu/menubar.h"
#include "kits/menu/menustate.h"
#include "kits/menu/popupmenu.h"
#include "kits/toolbar/dock.h"
#include "kits/toolbar/toolbar.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;
using test::PumpUntil;

void Key(WORD Vk, bool Down) { keybd_event(static_cast<BYTE>(Vk), 0, Down ? 0 : KEYEVENTF_KEYUP, 0); }
void Tap(WORD Vk) {
    Key(Vk, true);
    Key(Vk, false);
}

void ClickAt(POINT P) {
    SetCursorPos(P.x, P.y);
    Pump();
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    Pump();
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

POINT Middle(HWND W, RECT R) {
    POINT p{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    ClientToScreen(W, &p);
    return p;
}

struct FloatingBar : test::MenuFormTest {
    TMainMenu2000* menu = nullptr;
    TMenuBar2000* bar = nullptr;
    TSkiffbar* holder = nullptr;
    TEdit* edit = nullptr;
    std::vector<std::string> clicked;

    // Only the commands are counted, not the top items that drop down.
    TMenuItem2000* Add(TMenuItem* Parent, const std::string& Caption) {
        auto* i = new TMenuItem2000(form);
        i->SetCaption(Caption);
        if (Parent != menu->Items()) i->OnClick = [this, Caption](TObject*) { clicked.push_back(Caption); };
        Parent->Add(i);
        return i;
    }

    void SetUp() override {
        SetStateSaving(false);
        NewForm(420, 300);
        menu = new TMainMenu2000(form);
        TMenuItem2000* file = Add(menu->Items(), "&File");
        Add(file, "&Open...");
        Add(file, "E&xit");
        TMenuItem2000* view = Add(menu->Items(), "&View");
        Add(view, "&Icons");
        form->SetMenu(menu);
        auto* dock = new TDock97(form);
        dock->SetPosition(dpTop);
        dock->SetParent(form);
        edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(20, 200, 200, 24);
        form->Show();
        holder = new TSkiffbar(form);
        holder->SetHideWhenInactive(false);
        holder->SetDockedTo(dock);
        bar = new TMenuBar2000(form);
        bar->SetParent(holder);
        bar->Loaded();
        bar->Options().Animation = anNone;
        holder->SetFloatingPosition({600, 150});
        holder->SetDockedTo(nullptr);
        SetForegroundWindow(form->Handle());
        SetActiveWindow(form->Handle());
        edit->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return holder->HandleAllocated() && IsWindowVisible(holder->Handle()); }));
        ASSERT_FALSE(holder->Docked());
    }

    void TearDown() override {
        MenuFormTest::TearDown();
        SetStateSaving(true);
    }

    bool DropOpen() { return bar->DropDownMenu() && bar->DropDownMenu()->IsFormOpen(); }
};

TEST_F(FloatingBar, AMouseChoiceLeavesTheKeyboardWithTheForm) {
    // A choice from the drop-down by the mouse. The drop-down holds its own
    // loop: the choice is made from inside it. Keys that reach no bar would
    // run the platform's own menu loop: the watchdog ends both.
    TCustomPopupMenu2000* drop = bar->DropDownMenu();
    ASSERT_NE(drop, nullptr);
    bool opened = false;
    drop->OnPopup = [&](TObject*) {
        opened = true;
        RunLater([&] {
            // The press that opened it is let go first.
            mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
            Pump();
            TPopupMenu2000Form* w = drop->Window();
            PumpUntil([&] { return IsWindowVisible(w->Handle()) != FALSE; });
            ClickAt(Middle(w->Handle(), w->ItemRect(0)));
        });
    };
    test::g_platformMenu = false;
    UINT_PTR dog = SetTimer(nullptr, 0, test::kWaitMs, test::Watchdog);
    POINT file = Middle(bar->Handle(), bar->TopItemRect(0));
    SetCursorPos(file.x, file.y);
    Pump();
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return clicked.size() == 1; }));
    KillTimer(nullptr, dog);
    ASSERT_TRUE(opened);
    ASSERT_EQ(clicked, std::vector<std::string>{"&Open..."});
    EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == form->Handle(); }, 1000));
    EXPECT_EQ(GetFocus(), edit->Handle());

    // Alt+F drops File down; Enter chooses its first item.
    drop->OnPopup = [&](TObject*) { RunLater([] { Tap(VK_RETURN); }); };
    dog = SetTimer(nullptr, 0, test::kWaitMs, test::Watchdog);
    Key(VK_MENU, true);
    Tap('F');
    Key(VK_MENU, false);
    EXPECT_TRUE(PumpUntil([&] { return clicked.size() == 2; }, 2000));
    KillTimer(nullptr, dog);
    EXPECT_FALSE(test::g_platformMenu);
    drop->OnPopup = nullptr;
    CloseActiveMenus(true);
    Pump();

    // Typed keys reach the form's edit.
    edit->SetText("");
    dog = SetTimer(nullptr, 0, test::kWaitMs, test::Watchdog);
    Tap('A');
    Tap('B');
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == "ab"; }, 2000)) << edit->GetText();
    KillTimer(nullptr, dog);
    EXPECT_FALSE(test::g_platformMenu);
}

}  // namespace
}  // namespace bramble
