// How a popup chain closes: OnMenuClose once per closing, with Cancelled
// when no command was chosen, before the command runs; a faded-in menu
// fades out after a choice and leaves the screen as it found it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "kits/menu/menu_form.h"
#include "kits/menu/menubar.h"
#include "kits/menu/menustate.h"
#include "ui/forms.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

struct CloseFixture : test::MenuFormTest {
    TPopupMenu2000* menu = nullptr;
    std::vector<std::string> events;

    TMenuItem2000* Add(TMenuItem* Parent, const std::string& Caption) {
        auto* i = new TMenuItem2000(form);
        i->SetCaption(Caption);
        i->OnClick = [this, Caption](TObject*) { events.push_back("click " + Caption); };
        Parent->Add(i);
        return i;
    }

    void SetUp() override {
        NewShownForm(400, 300);
        SetActiveWindow(form->Handle());
        menu = new TPopupMenu2000(form);
        menu->Options().Animation = anNone;
        Add(menu->Items(), "&New");
        Add(Add(menu->Items(), "&View"), "&Icons");
        Add(menu->Items(), "E&xit");
        menu->OnMenuClose = [this](TObject*, bool Cancelled) {
            events.push_back(Cancelled ? "closed cancelled" : "closed chosen");
        };
        Pump();
    }

};

// A window of another process, found once it is shown.
struct OtherProcessWindow {
    PROCESS_INFORMATION pi{};
    HWND wnd = nullptr;
    OtherProcessWindow() {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        char cmd[] = "notepad.exe";
        if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
        test::PumpUntil([&] {
            EnumWindows(NoteWindow, reinterpret_cast<LPARAM>(this));
            return wnd != nullptr;
        });
    }
    static BOOL CALLBACK NoteWindow(HWND W, LPARAM P) {
        auto* self = reinterpret_cast<OtherProcessWindow*>(P);
        DWORD pid = 0;
        GetWindowThreadProcessId(W, &pid);
        if (pid != self->pi.dwProcessId || !IsWindowVisible(W) || GetWindow(W, GW_OWNER)) return TRUE;
        self->wnd = W;
        return FALSE;
    }
    ~OtherProcessWindow() {
        if (!pi.hProcess) return;
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, test::kWaitMs);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
};

// The menus close once another program has the foreground.
TEST_F(CloseFixture, AnotherProgramInFrontClosesTheMenus) {
    OtherProcessWindow other;
    ASSERT_NE(other.wnd, nullptr) << "no window of a second process";
    SetForegroundWindow(form->Handle());
    ASSERT_FALSE(menu->TrackPopup(150, 150));
    ASSERT_TRUE(test::PumpUntil([&] { return menu->IsFormOpen() && !menu->Window()->Showing(); }));
    SetForegroundWindow(other.wnd);
    ASSERT_TRUE(test::PumpUntil([&] { return GetForegroundWindow() == other.wnd; }));
    // The check runs with the submenu timer, every quarter second.
    EXPECT_TRUE(test::PumpUntil([&] { return !menu->IsFormOpen(); }));
}

TEST_F(CloseFixture, MenuCloseFiresOnceWithCancelledBeforeTheCommand) {
    struct Case {
        std::vector<WPARAM> keys;
        std::vector<std::string> expect;
    } cases[] = {
        {{VK_ESCAPE}, {"closed cancelled"}},
        {{VK_DOWN, VK_RETURN}, {"closed chosen", "click &New"}},
        // A submenu opened and closed again is still one closing.
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_ESCAPE, VK_ESCAPE}, {"click &View", "closed cancelled"}},
        {{VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}, {"click &View", "closed chosen", "click &Icons"}},
        // A click outside the menu.
        {{}, {"closed cancelled"}},
    };
    for (const Case& k : cases) {
        events.clear();
        for (WPARAM key : k.keys) PostMessage(form->Handle(), WM_KEYDOWN, key, 1);
        if (k.keys.empty()) PostMessage(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        menu->Popup(150, 150);
        EXPECT_EQ(events, k.expect) << k.keys.size();
        EXPECT_FALSE(menu->IsFormOpen());
    }
}

TEST_F(CloseFixture, TheBarGivesItsOnMenuCloseToItsDropDown) {
    auto* main = new TMainMenu2000(form);
    Add(Add(main->Items(), "&File"), "&Open");
    auto* bar = new TMenuBar2000(form);
    bar->SetParent(form);
    bar->SetMenu(main);
    bar->Loaded();
    bar->OnMenuClose = [this](TObject*, bool Cancelled) { events.push_back(Cancelled ? "bar cancelled" : "bar chosen"); };
    // Opened from the keyboard: the first item is selected.
    bar->DropDownMenu()->OnPopup = [this](TObject*) { PostMessage(form->Handle(), WM_KEYDOWN, VK_RETURN, 1); };
    Pump();
    events.clear();
    PostMessage(form->Handle(), WM_SYSKEYDOWN, 'F', 1 << 29);
    Pump(10);
    EXPECT_EQ(events, (std::vector<std::string>{"click &File", "bar chosen", "click &Open"}));
}

// A bar as the hook sees it, neither open nor in menu mode.
struct QuietBar : TMenuBarLink {
    int cleared = 0, exited = 0;
    TMenu* BarMenu() const override { return nullptr; }
    HWND BarHandle() override { return nullptr; }
    bool AcceptsKeys() override { return false; }
    bool BarKeyMessage(const MSG&) override { return false; }
    void ExitMenuMode() override { ++exited; }
    bool OwnsWindow(HWND) override { return false; }
    void ClearPressed() override { ++cleared; }
};

TEST_F(CloseFixture, APressElsewhereClearsTheBarsWithNoMenuOpen) {
    QuietBar bar;
    InstallGetMessageHook();
    MenuBars().push_back(&bar);
    PostMessage(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessage(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    auto& bars = MenuBars();
    bars.erase(std::find(bars.begin(), bars.end(), &bar));
    RemoveGetMessageHook();
    EXPECT_EQ(bar.cleared, 1);
    EXPECT_EQ(bar.exited, 1);
}

TEST_F(CloseFixture, AFadedMenuFadesOutAfterAChoiceAndLeavesNothingBehind) {
    menu->Options().Animation = anFadeIn;
    HDC screen = GetDC(nullptr);
    COLORREF before = GetPixel(screen, 190, 165);
    ReleaseDC(nullptr, screen);
    DWORD chosenAt = 0, closedAt = 0;
    menu->Items()->Items(0)->OnClick = [&](TObject*) { events.push_back("click"); };
    menu->OnMenuClose = [&](TObject*, bool) { closedAt = GetTickCount(); };
    const HWND wnd = form->Handle();
    auto fadedIn = [this] { return menu->Window() && menu->Window()->IsOpen() && !menu->Window()->Showing(); };
    // Chosen once the fade-in is over.
    test::WhenReady(fadedIn, [&] {
        chosenAt = GetTickCount();
        PostMessage(wnd, WM_KEYDOWN, VK_DOWN, 1);
        PostMessage(wnd, WM_KEYDOWN, VK_RETURN, 1);
    });
    menu->Popup(150, 150);
    EXPECT_EQ(events, std::vector<std::string>{"click"});
    EXPECT_FALSE(IsWindowVisible(menu->Window()->Handle()));
    RECT r;
    GetWindowRect(menu->Window()->Handle(), &r);
    EXPECT_TRUE(IsRectEmpty(&r));
    // Twenty steps of 5 ms at least.
    EXPECT_GE(static_cast<int>(closedAt - chosenAt), 90);
    // What was under the menu is painted back, a while after it closed.
    EXPECT_EQ(test::ScreenPixelWhen(190, 165, before), before);
    // Cancelling does not fade, and the menu shows again as it should.
    test::WhenReady(fadedIn, [wnd] { PostMessage(wnd, WM_KEYDOWN, VK_ESCAPE, 1); });
    menu->Popup(150, 150);
    EXPECT_FALSE(menu->IsFormOpen());
    EXPECT_EQ(ActivePopup(), nullptr);
}

}  // namespace
}  // namespace bramble
