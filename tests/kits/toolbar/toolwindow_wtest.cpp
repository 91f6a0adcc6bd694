// The tool window under Wine: freed half-way through a move, its docked
// frame, and the floating window's parent, activation, closing, showing and
// work area.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "kits/toolbar/scene.h"
#include "ui/mdi.h"
#include "ui/stdctrls.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

// The two halves of the 8 by 8 tile painted into the top dock's background; the tiling test reads
// them back from the bar's frame.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0);

// A shown form with a top and a bottom dock and one bar on the top dock.
struct Scene : test::Form {
    TDock97* top;
    TDock97* bottom;
    TSkiffbar* bar;
    // Existing goes to test::Form, and the MDI tests pass an MDI child form here. The docks exist
    // before the form is shown, the bar is added after, and the final pump lets it take its docked
    // place before any test reads it.
    explicit Scene(TForm* Existing = nullptr) : test::Form(Existing) {
        top = NewDock(dpTop);
        bottom = NewDock(dpBottom);
        f->Show();
        bar = AddBar(top);
        Pump();
    }
    // Each bar gets one button, so no bar made here is empty.
    TSkiffbar* AddBar(TDock97* On) {
        TSkiffbar* t = NewBar(On);
        test::NewButton(t, "Open");
        return t;
    }
    // The position is set before the toggle, so the bar floats at (300, 300). After the pump it is
    // expected undocked with a visible window.
    void Float() {
        bar->SetFloatingPosition({300, 300});
        bar->ToggleDocked();
        Pump();
        ASSERT_FALSE(bar->Docked());
        ASSERT_TRUE(IsWindowVisible(bar->Handle()));
    }
};

// A window DC, so X and Y are window coordinates that include the non-client frame; that is how
// the tests reach the docked frame at y 1.
COLORREF FramePixel(HWND W, int X, int Y) {
    HDC dc = GetWindowDC(W);
    const COLORREF c = GetPixel(dc, X, Y);
    ReleaseDC(W, dc);
    return c;
}

// In both cases the bar deletes itself from OnDockChangingHidden, in the middle of its move. The
// bars left on both docks must still obey SetDockPos, which they only do if each dock lays its
// bars out again.
TEST(ToolbarToolWindow, FreedWhileHiddenForItsNewPlaceBothDocksLayOutAgain) {
    for (bool toDock : {true, false}) {
        SCOPED_TRACE(toDock ? "to the other dock" : "to floating");
        Scene s;
        TSkiffbar* stays = s.AddBar(s.top);
        TSkiffbar* below = s.AddBar(s.bottom);
        Pump();
        s.bar->OnDockChangingHidden = [&](TObject*, TDock97*) { delete s.bar; };
        if (toDock)
            s.bar->SetDockedTo(s.bottom);
        else
            s.bar->ToggleDocked();
        Pump();
        stays->SetDockPos(300);
        below->SetDockPos(250);
        EXPECT_EQ(stays->Left(), 300);
        EXPECT_EQ(below->Left(), 250);
    }
}

// Counts (and runs) the queued frame paints of a window.
int RunQueuedFramePaints(HWND W) {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, W, WM_PAINTDOCKEDNC, WM_PAINTDOCKEDNC, PM_REMOVE)) {
        ++n;
        DispatchMessageA(&msg);
    }
    return n;
}

TEST(ToolbarToolWindow, DockedFramePaintsOnceFromTheQueueAfterABatchOfChanges) {
    Scene s;
    HWND h = s.bar->Handle();
    RunQueuedFramePaints(h);
    // Two changes in a row must leave a single queued frame paint. It draws the last colour, blue,
    // at window pixel (20, 1), so the paint uses the colour current when it is dispatched.
    s.bar->SetColor(clRed);
    s.bar->SetColor(clBlue);
    EXPECT_EQ(RunQueuedFramePaints(h), 1);
    EXPECT_EQ(FramePixel(h, 20, 1), RGB(0, 0, 255));
}

TEST(ToolbarToolWindow, AQuitMetWhileDroppingAQueuedFramePaintStaysForTheProgramsLoop) {
    Scene s;
    HWND h = s.bar->Handle();
    RunQueuedFramePaints(h);
    // Exit code 57 is only a marker, checked on the WM_QUIT that is read back later.
    PostQuitMessage(57);
    // The first change finds no paint queued, the second drops the first's.
    s.bar->SetColor(clRed);
    s.bar->SetColor(clBlue);
    MSG quit{};
    // Removing WM_QUIT here keeps it from ending the test's later pumps. It must still be there
    // with wParam 57 after the second change dropped the first change's paint.
    const bool quitThere = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    EXPECT_TRUE(quitThere);
    EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(quit.wParam, 57u);
    EXPECT_EQ(RunQueuedFramePaints(h), 1);
}

TEST(ToolbarToolWindow, APaletteChangeRepaintsTheDockedFrame) {
    Scene s;
    HWND h = s.bar->Handle();
    RunQueuedFramePaints(h);
    // Sent, not posted; exactly one frame paint must be queued in answer.
    SendMessageA(h, WM_PALETTECHANGED, 0, 0);
    EXPECT_EQ(RunQueuedFramePaints(h), 1);
}

// While loading, a size is not the finished one: no OnResize for it.
TEST(ToolbarToolWindow, NoResizeEventWhileLoading) {
    test::Form f;
    TDock97* dock = f.NewDock(dpTop);
    TSkiffbar* bar = f.NewBar(dock, "Bar");
    struct Row {
        TControl* control;
        const char* name;
    };
    // The dock and the bar go through the same steps. A 7 by 5 growth between BeginLoading and
    // LoadedAll raises no OnResize, and the same growth afterwards raises at least one.
    for (Row r : {Row{dock, "dock"}, Row{bar, "bar"}}) {
        SCOPED_TRACE(r.name);
        int resized = 0;
        r.control->OnResize = [&](TObject*) { ++resized; };
        r.control->BeginLoading();
        r.control->SetBounds(r.control->Left(), r.control->Top(), r.control->Width() + 7, r.control->Height() + 5);
        EXPECT_EQ(resized, 0);
        r.control->LoadedAll();
        r.control->SetBounds(r.control->Left(), r.control->Top(), r.control->Width() + 7, r.control->Height() + 5);
        EXPECT_GE(resized, 1);
        // Cleared because the handler captures resized, which belongs to this iteration only.
        r.control->OnResize = nullptr;
    }
}

TEST(ToolbarToolWindow, MovedAlongATiledDockTheBarsTilesLineUpWithTheDocks) {
    Scene s;
    TBitmap bmp(8, 8);
    HDC dc = bmp.Canvas().Handle();
    RECT l{0, 0, 4, 8}, r{4, 0, 8, 8};
    HBRUSH red = CreateSolidBrush(kRed), green = CreateSolidBrush(kGreen);
    FillRect(dc, &l, red);
    FillRect(dc, &r, green);
    // The brushes are deleted once the fills are done; the pixels stay in the bitmap.
    DeleteObject(red);
    DeleteObject(green);
    s.top->SetBackground(&bmp);
    s.bar->SetDockPos(150);
    Pump();
    // The offsets 151, 153, 156 and 161 differ modulo 8, so each case checks another tile phase.
    for (int pos : {151, 153, 156, 161}) {
        SCOPED_TRACE(pos);
        s.bar->SetDockPos(pos);
        Pump();
        RECT dr{}, br{};
        GetWindowRect(s.top->Handle(), &dr);
        GetWindowRect(s.bar->Handle(), &br);
        for (int x = 8; x < 24; ++x) {
            // The tile phase is counted from the dock's left edge, not the bar's. For example, if
            // the bar's window is 151 pixels right of the dock's, x 8 gives (151 + 8) % 8 = 7,
            // green, and x 9 gives 0, red.
            const COLORREF want = ((br.left + x - dr.left) % 8) < 4 ? kRed : kGreen;
            ASSERT_EQ(FramePixel(s.bar->Handle(), x, 1), want) << "x " << x;
        }
    }
}

// The last WM_NCACTIVATE sent to a window, seen by a hook on the thread.
HWND g_watched = nullptr;
// The value is -1 until the hook sees a WM_NCACTIVATE for g_watched, and 1 or 0 after that, from
// its wParam.
int g_last_ncactivate = -1;
HHOOK g_hook = nullptr;
// WH_CALLWNDPROC passes a CWPSTRUCT in L. Every call goes on down the chain through
// CallNextHookEx, whether it matched or not.
LRESULT CALLBACK WatchNcActivate(int Code, WPARAM W, LPARAM L) {
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(L);
    if (Code == HC_ACTION && m->hwnd == g_watched && m->message == WM_NCACTIVATE) g_last_ncactivate = m->wParam != 0;
    return CallNextHookEx(g_hook, Code, W, L);
}

TEST(ToolbarToolWindow, FloatsOnAHiddenParentFormWhereEscapeGivesTheKeyboardBack) {
    Scene s;
    auto* edit = new TEdit(s.f);
    edit->SetBounds(200, 200, 120, 24);
    edit->SetParent(s.f);
    auto* barEdit = new TEdit(s.bar);
    barEdit->SetBounds(0, 0, 60, 22);
    barEdit->SetParent(s.bar);
    // The edit is made the form's active control before floating, so Escape in the bar's edit has
    // a control to give focus back to.
    s.f->SetActiveControl(edit);
    s.Float();
    // Floating puts the bar in a TFloatingWindowParent whose ParentForm is the scene's form.
    auto* fp = dynamic_cast<TFloatingWindowParent*>(s.bar->Parent());
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->ParentForm(), s.f);
    barEdit->SetFocus();
    ASSERT_EQ(GetFocus(), barEdit->Handle());
    barEdit->Perform(CN_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(GetFocus(), edit->Handle());
    // Docked again, the hidden form goes.
    TAliveToken gone = fp->AliveToken();
    s.bar->ToggleDocked();
    EXPECT_FALSE(gone.Alive());
}

TEST(ToolbarToolWindow, ActiveFloatingWindowKeepsItsFormsCaptionLit) {
    Scene s;
    s.Float();
    SetActiveWindow(s.f->Handle());
    Pump();
    g_watched = s.f->Handle();
    // The hook spans only the bar's activation, so the value recorded is the form's caption state
    // after that switch; 1 means drawn active.
    g_hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchNcActivate, nullptr, GetCurrentThreadId());
    SetActiveWindow(s.bar->Handle());
    Pump();
    UnhookWindowsHookEx(g_hook);
    // Activated from its form, the window keeps the activation.
    EXPECT_EQ(GetActiveWindow(), s.bar->Handle());
    EXPECT_EQ(g_last_ncactivate, 1);
}

TEST(ToolbarToolWindow, HiddenWhileActiveHandsActivationToTheFirstOtherWindow) {
    enum Other { kPlain, kDisabled, kTopmost, kHidden };
    struct Case {
        const char* name;
        Other other;
        bool otherGetsIt;
    } cases[] = {{"plain", kPlain, true}, {"disabled", kDisabled, false}, {"topmost", kTopmost, false},
                 {"hidden", kHidden, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.Float();
        // Made with new, so AfterConstruction is called explicitly before the window is used, as
        // the MDI forms below do.
        TForm* g = new TForm(nullptr);
        g->AfterConstruction();
        g->SetBounds(760, 100, 200, 200);
        g->Show();
        SetActiveWindow(s.f->Handle());
        Pump();
        // g above the form, the form active, then the bar activated from it.
        SetWindowPos(g->Handle(), c.other == kTopmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (c.other == kDisabled) EnableWindow(g->Handle(), FALSE);
        if (c.other == kHidden) ShowWindow(g->Handle(), SW_HIDE);
        SetActiveWindow(s.bar->Handle());
        Pump();
        ASSERT_EQ(GetActiveWindow(), s.bar->Handle());
        s.bar->SetVisible(false);
        Pump();
        EXPECT_EQ(GetActiveWindow(), c.otherGetsIt ? g->Handle() : s.f->Handle());
        TCustomForm::Free(g);
    }
}

TEST(ToolbarToolWindow, FloatingOverAHiddenFormOrAHiddenOrMinimisedMDIFrameHides) {
    enum Change { kNone, kFormHidden, kFrameHidden, kFrameMinimised };
    struct Case {
        const char* name;
        Change change;
        TToolWindowFloatingMode mode;
        bool mdi, visible;
    } cases[] = {
        {"shown", kNone, fmOnTopOfParentForm, false, true},
        {"form hidden", kFormHidden, fmOnTopOfParentForm, false, false},
        {"form hidden, above all forms", kFormHidden, fmOnTopOfAllForms, false, true},
        {"document shown", kNone, fmOnTopOfParentForm, true, true},
        {"frame hidden", kFrameHidden, fmOnTopOfParentForm, true, false},
        {"frame minimised", kFrameMinimised, fmOnTopOfParentForm, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMDIFrameForm* frame = c.mdi ? new TMDIFrameForm(nullptr) : nullptr;
        TForm* form = frame ? new TMDIChildForm(nullptr, frame) : nullptr;
        for (TForm* f : {static_cast<TForm*>(frame), form})
            if (f) f->AfterConstruction();
        if (frame) frame->Show();
        {
            Scene s(form);
            s.Float();
            s.bar->SetFloatingMode(c.mode);
            if (c.change == kFormHidden) s.f->Hide();
            if (c.change == kFrameHidden) frame->Hide();
            if (c.change == kFrameMinimised) ShowWindow(frame->Handle(), SW_MINIMIZE);
            Pump();
            EXPECT_EQ(s.bar->ShouldBeVisible(), c.visible);
            if (c.change == kFrameMinimised) {
                // The activation comes back to the program for the tests after this one.
                ShowWindow(frame->Handle(), SW_RESTORE);
                SetForegroundWindow(frame->Handle());
                Pump();
            }
        }
        // The frame is freed only after the scene's block has ended, so the scene goes first.
        if (frame) TCustomForm::Free(frame);
        Pump();
    }
}

TEST(ToolbarToolWindow, ClosingABarFloatingOverADocumentClosesTheFrameNotTheDocument) {
    auto* frame = new TMDIFrameForm(nullptr);
    auto* doc = new TMDIChildForm(nullptr, frame);
    frame->AfterConstruction();
    doc->AfterConstruction();
    frame->Show();
    // Both refuse: the test only counts who was asked.
    int frameAsked = 0, docAsked = 0;
    // Both handlers refuse, so the bar stays visible whoever is asked. The frame must be asked
    // once and the document never.
    frame->OnCloseQuery = [&](TObject*, bool& CanClose) { ++frameAsked, CanClose = false; };
    doc->OnCloseQuery = [&](TObject*, bool& CanClose) { ++docAsked, CanClose = false; };
    {
        Scene s(doc);
        s.Float();
        SendMessageA(s.bar->Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(test::PumpUntil([&] { return frameAsked + docAsked > 0; }));
        EXPECT_EQ(frameAsked, 1);
        EXPECT_EQ(docAsked, 0);
        EXPECT_TRUE(IsWindowVisible(s.bar->Handle()));
        // The refusing handlers are cleared once the counts are checked, before the frame is
        // freed.
        frame->OnCloseQuery = nullptr;
        doc->OnCloseQuery = nullptr;
    }
    TCustomForm::Free(frame);
    Pump();
}

TEST(ToolbarToolWindow, KeptOnTheDesktopWorkAreaOfASingleMonitor) {
    // One monitor is needed, so the work area set below is the only one. The saved area is put
    // back after the scene's block.
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
    RECT saved{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &saved, 0);
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 150};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, 0);
    {
        Scene s;
        s.Float();
        // Placed 20 pixels below the work area; MoveOnScreen(false) must pull it up until its
        // bottom edge meets work.bottom.
        s.bar->SetBounds(200, work.bottom + 20, s.bar->Width(), s.bar->Height());
        s.bar->MoveOnScreen(false);
        EXPECT_EQ(s.bar->Top() + s.bar->Height(), work.bottom);
    }
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &saved, 0);
}

TEST(ToolbarToolWindow, FloatingCaptionIsSmallOnlyWithNewStyleControls) {
    // The two heights must differ, or the two cases could not be told apart.
    ASSERT_NE(GetSystemMetrics(SM_CYSMCAPTION), GetSystemMetrics(SM_CYCAPTION) - 1);
    struct Case {
        bool new_style;
        int caption;
    } cases[] = {{true, GetSystemMetrics(SM_CYSMCAPTION)}, {false, GetSystemMetrics(SM_CYCAPTION) - 1}};
    for (const Case& c : cases) {
        // NewStyleControls is global and is set back to true after each case, so later tests see
        // the usual value.
        NewStyleControls = c.new_style;
        Scene s;
        s.bar->SetCaption("A caption longer than the bar is wide");
        s.Float();
        RECT wr{};
        GetWindowRect(s.bar->Handle(), &wr);
        RECT cr{};
        GetClientRect(s.bar->Handle(), &cr);
        POINT client{0, cr.bottom};
        ClientToScreen(s.bar->Handle(), &client);
        const int frame = wr.bottom - client.y;  // the same above and below
        // client.y - cr.bottom is the client top on screen, so this is the height above the client
        // area. It should equal the bottom frame plus the caption.
        EXPECT_EQ(client.y - cr.bottom - wr.top, frame + c.caption) << c.new_style;
        NewStyleControls = true;
    }
}

TEST(ToolbarToolWindow, FloatingFrameIsMeasuredPerAxis) {
    using tblayout::Hit;
    // A frame 3 pixels wide and 5 high, a 15-pixel caption, 100 x 60.
    struct Case {
        int x, y;
        Hit want;
    } cases[] = {{50, 4, Hit::Top},   {50, 55, Hit::Bottom}, {50, 5, Hit::Client},  {2, 30, Hit::Left},
                 {3, 30, Hit::Client}, {1, 18, Hit::TopLeft}, {16, 2, Hit::TopLeft}, {96, 57, Hit::BottomRight}};
    // The eight cases share one frame. A point is Top for y 4 but Client for y 5, and Left for x 2
    // but Client for x 3. As the cases expect, the corners reach along the edges: (1, 18) lies
    // within 5 + 15 = 20 down the left edge, and (16, 2) within 3 + 15 = 18 along the top, so both
    // are TopLeft.
    for (const Case& c : cases)
        EXPECT_EQ(tblayout::FloatingHitTest({c.x, c.y}, 100, 60, 3, 15, true, true, true, true, 5), c.want)
            << c.x << "," << c.y;
}

}  // namespace
}  // namespace bramble
