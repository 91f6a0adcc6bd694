/*
 * Shared test helpers. ScriptedModals installs itself as the modal interceptor and answers each
 * message box, input query, modal form and file dialog from a first-in, first-out script, logging
 * every question in Asked. Pump, PumpUntil and WhenReady drive this thread's messages; WhenReady's
 * checks are thread timers, so they also fire inside modal loops such as a popup menu's.
 * OtherProgramWindow keeps a window on its own thread, ExceptionCatcher collects application
 * exceptions, and the bitmap helpers capture controls into files.
 */
#include "ui_support.h"

#include <cstdlib>
#include <map>

namespace bramble::test {

// The previous interceptor is saved here and put back on destruction, so these objects may nest.
// Steps still left at that point fail the test.
ScriptedModals::ScriptedModals() { previous_ = SetModalInterceptor(this); }

ScriptedModals::~ScriptedModals() {
    SetModalInterceptor(previous_);
    EXPECT_TRUE(script_.empty()) << script_.size() << " expected question(s) never came";
}

// Each Expect call appends one step and returns the object, so steps can be chained in the order
// the questions must come.
ScriptedModals& ScriptedModals::ExpectMessage(const std::string& Text, int Result) {
    script_.push_back({kMessage, Text, Result, true, nullptr});
    return *this;
}

ScriptedModals& ScriptedModals::ExpectInput(std::string Answer) {
    script_.push_back({kInput, std::move(Answer), 0, true, nullptr});
    return *this;
}

ScriptedModals& ScriptedModals::ExpectInputCancel() {
    // A cancel step has ok false, so InputQuery reports false and leaves the caller's value
    // untouched.
    script_.push_back({kInput, "", 0, false, nullptr});
    return *this;
}

ScriptedModals& ScriptedModals::ExpectForm(std::function<int(TCustomForm*)> Drive) {
    script_.push_back({kForm, "", 0, true, std::move(Drive)});
    return *this;
}

ScriptedModals& ScriptedModals::ExpectFileDialog(std::string FileName) {
    script_.push_back({kFile, std::move(FileName), 0, true, nullptr});
    return *this;
}

// Every question is logged in Asked, even an unexpected one. A step of the wrong kind is still
// consumed, so later questions are matched against the steps after it.
bool ScriptedModals::Next(Kind k, const std::string& what, Step& out) {
    Asked.push_back(what);
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected modal question: " << what;
        return false;
    }
    if (script_.front().kind != k) {
        ADD_FAILURE() << "modal question of another kind than expected: " << what;
        script_.pop_front();
        return false;
    }
    out = script_.front();
    script_.pop_front();
    return true;
}

int ScriptedModals::MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons) {
    Step s;
    if (!Next(kMessage, MsgDlgCaption(DlgType) + ": " + Msg, s)) return mrCancel;
    // The scripted text need only appear somewhere in the message, so an empty text matches any
    // message.
    EXPECT_NE(Msg.find(s.text), std::string::npos) << "message \"" << Msg << "\" lacks \"" << s.text << "\"";
    return s.result;
}

int ScriptedModals::MessageBox(const std::string& Text, const std::string& Caption, UINT) {
    Step s;
    if (!Next(kMessage, Caption + ": " + Text, s)) return IDCANCEL;
    EXPECT_NE(Text.find(s.text), std::string::npos) << "message \"" << Text << "\" lacks \"" << s.text << "\"";
    return s.result;
}

bool ScriptedModals::InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
    Step s;
    if (!Next(kInput, Caption + ": " + Prompt, s)) return false;
    if (s.ok) Value = s.text;
    return s.ok;
}

int ScriptedModals::ShowModal(TCustomForm* Form) {
    Step s;
    if (!Next(kForm, "form: " + Form->Caption(), s)) return mrCancel;
    // A form step with no driver just reports mrOk.
    return s.drive ? s.drive(Form) : mrOk;
}

bool ScriptedModals::ExecuteFileDialog(TOpenDialog* Dialog, bool Save) {
    Step s;
    if (!Next(kFile, std::string(Save ? "save: " : "open: ") + Dialog->Title(), s)) return false;
    // An empty file name stands for a cancelled dialog. Otherwise the name becomes both FileName
    // and the only entry of Files.
    if (s.text.empty()) return false;
    Dialog->SetFileName(s.text);
    Dialog->Files().Clear();
    Dialog->Files().Add(s.text);
    return true;
}

// Each round processes the waiting messages, then sleeps 1 ms so other threads can post more.
void Pump(int Rounds) {
    for (int i = 0; i < Rounds; ++i) {
        Application->ProcessMessages();
        Sleep(1);
    }
}

// Done is checked before the deadline, so a condition that is true at the last moment still
// counts. The unsigned subtraction survives the tick count wrapping: start 0xFFFFFFF0 and now 0x10
// give 0x20, which is 32 ms.
bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (Done()) return true;
        if (GetTickCount() - start >= static_cast<DWORD>(TimeoutMs)) return false;
        Application->ProcessMessages();
        // Lets the display's and other threads' messages arrive without
        // spinning; returns at once when one is there.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// The real cursor moves first, and the pump lets the move be handled before each down/up pair is
// sent at that point.
void ClickAt(POINT P, int Clicks) {
    SetCursorPos(P.x, P.y);
    Pump();
    for (int i = 0; i < Clicks; ++i) {
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
}

namespace {

struct PendingLook {
    std::function<bool()> ready;
    std::function<void()> then;
    DWORD start, timeout;
};
// The map is a function-local static, keyed by timer id.
std::map<UINT_PTR, PendingLook>& PendingLooks() {
    static std::map<UINT_PTR, PendingLook> looks;
    return looks;
}

// The check fails when the timer id has no look, and the timer is then killed. A look keeps
// waiting while it is not ready and inside its timeout; on timeout its action still runs. The
// entry is moved out and erased before the action runs, so an action that adds a look or runs a
// nested loop never meets this entry again.
VOID CALLBACK LookAgain(HWND, UINT, UINT_PTR Id, DWORD) {
    auto& looks = PendingLooks();
    auto it = looks.find(Id);
    if (it == looks.end()) {
        KillTimer(nullptr, Id);
        return;
    }
    if (!it->second.ready() && GetTickCount() - it->second.start < it->second.timeout) return;
    KillTimer(nullptr, Id);
    std::function<void()> then = std::move(it->second.then);
    looks.erase(it);
    then();
}

// A look still pending when its test ends (the loop it was meant for ended
// first, or never ran) is dropped then: it would otherwise act in a later
// test, on objects long gone.
class DropLooksAtTestEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        auto& looks = PendingLooks();
        for (const auto& look : looks) KillTimer(nullptr, look.first);
        looks.clear();
    }
};

// The listener is appended only once per process, and gtest owns appended listeners.
void DropLooksWhenTheTestEnds() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new DropLooksAtTestEnd);
}

}  // namespace

void WhenReady(std::function<bool()> Ready, std::function<void()> Then, int TimeoutMs) {
    DropLooksWhenTheTestEnds();
    // With no window and id 0, SetTimer returns a new id, and the 10 ms timer fires from any
    // message loop on this thread.
    const UINT_PTR id = SetTimer(nullptr, 0, 10, LookAgain);
    PendingLooks()[id] = {std::move(Ready), std::move(Then), GetTickCount(), static_cast<DWORD>(TimeoutMs)};
}

COLORREF ScreenPixelWhen(int X, int Y, COLORREF Expected, int TimeoutMs) {
    HDC screen = GetDC(nullptr);
    COLORREF seen = CLR_INVALID;
    // PumpUntil calls the check at least once, so the last pixel read is returned even on timeout.
    PumpUntil([&] { return (seen = GetPixel(screen, X, Y)) == Expected; }, TimeoutMs);
    ReleaseDC(nullptr, screen);
    return seen;
}

// The thread creates its window, signals ready, then runs its own message loop until WM_QUIT, and
// destroys the window if it still exists.
DWORD WINAPI OtherProgramWindow::Run(LPVOID p) {
    auto* self = static_cast<OtherProgramWindow*>(p);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Bramble.OtherProgram";
    RegisterClassA(&wc);  // fails harmlessly when already there
    self->wnd_ = CreateWindowExA(0, wc.lpszClassName, "Other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
    SetEvent(self->ready_);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    if (IsWindow(self->wnd_)) DestroyWindow(self->wnd_);
    return 0;
}

OtherProgramWindow::OtherProgramWindow() {
    // A manual-reset event, created unsignalled, is set once the window exists.
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, &thread_id_);
    // Generous: a window comes up slowly on a loaded machine, and a test
    // that finds none fails on its own.
    WaitForSingleObject(ready_, 60000);
}

OtherProgramWindow::~OtherProgramWindow() {
    // Its thread must be gone before this object is: it writes into it.
    // The message goes again until the thread has a queue to read it from.
    const DWORD start = GetTickCount();
    // PostThreadMessage fails until the thread has a message queue, so the quit message is retried
    // every 10 ms while the thread runs, for up to 60 s.
    while (!PostThreadMessageA(thread_id_, WM_QUIT, 0, 0) && WaitForSingleObject(thread_, 10) == WAIT_TIMEOUT &&
           GetTickCount() - start < 60000) {
    }
    WaitForSingleObject(thread_, 60000);
    CloseHandle(thread_);
    CloseHandle(ready_);
}

// While this object lives, each application exception's message is appended to Messages instead of
// going to the previous handler.
ExceptionCatcher::ExceptionCatcher() : previous_(Application->OnException) {
    Application->OnException = [this](TObject*, const std::exception_ptr& E) {
        Messages.push_back(ExceptionMessage(E));
    };
}

ExceptionCatcher::~ExceptionCatcher() { Application->OnException = previous_; }

// The environment variable wins over the build default. A path starting with '/' becomes a Z:
// drive path with backslashes, so "/tmp/out" gives "Z:\tmp\out". CreateDirectoryA makes only the
// last level, and its failure is ignored.
std::string ArtifactsDir() {
    std::string d;
    if (const char* e = std::getenv("BRAMBLE_ARTIFACTS")) d = e;
#ifdef BRAMBLE_ARTIFACTS_DEFAULT
    if (d.empty()) d = BRAMBLE_ARTIFACTS_DEFAULT;
#endif
    if (!d.empty() && d[0] == '/') {
        for (char& c : d)
            if (c == '/') c = '\\';
        d = "Z:" + d;
    }
    CreateDirectoryA(d.c_str(), nullptr);
    return d;
}

// The bitmap takes the full window size and is first filled with fuchsia, so any part PaintTo does
// not draw stands out.
void RenderWindow(TWinControl& Control, TBitmap& Into) {
    RECT r{};
    GetWindowRect(Control.Handle(), &r);
    Into.SetSize(r.right - r.left, r.bottom - r.top);
    TCanvas& c = Into.Canvas();
    c.Brush().SetColor(clFuchsia);
    c.FillRect(Rect(0, 0, Into.Width(), Into.Height()));
    Control.PaintTo(c.Handle(), 0, 0);
    GdiFlush();
}

// The copy comes from the window's device context, frame included, so it shows what the screen
// holds rather than a repaint.
void GrabWindow(TWinControl& Control, TBitmap& Into) {
    HWND h = Control.Handle();
    RECT r{};
    GetWindowRect(h, &r);
    Into.SetSize(r.right - r.left, r.bottom - r.top);
    HDC wdc = GetWindowDC(h);
    BitBlt(Into.Canvas().Handle(), 0, 0, Into.Width(), Into.Height(), wdc, 0, 0, SRCCOPY);
    ReleaseDC(h, wdc);
    GdiFlush();
}

std::string SaveScreenshot(TWinControl& Control, const std::string& Name) {
    std::string dir = ArtifactsDir() + "\\";
    TBitmap shown;
    GrabWindow(Control, shown);
    shown.SaveToFile(dir + Name);
    TBitmap printed;
    RenderWindow(Control, printed);
    // A name without '.' gives npos to rfind, and the whole name becomes the stem. The returned
    // path is the screen grab's, not the print's.
    std::string stem = Name.substr(0, Name.rfind('.'));
    printed.SaveToFile(dir + stem + "-print.bmp");
    return dir + Name;
}

COLORREF PixelAt(TBitmap& B, int X, int Y) {
    return static_cast<COLORREF>(B.Canvas().Pixel(X, Y));
}

}  // namespace bramble::test
