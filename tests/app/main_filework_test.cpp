// The window's work for each file a run writes: the status text and the
// progress bar show each file at once, and a file repaints no more of the
// bars than its own news changed.
#include "app/forms/main_private.h"
#include "engine/core/helpers.h"
#include "main_window.h"

#include <commctrl.h>

namespace bramble {
namespace {

// On top of the bars' window procedures: the area of every paint of the
// status bar and the positions sent to the progress bar.
struct BarWatch {
    static inline BarWatch* current = nullptr;
    HWND status, progress;
    WNDPROC oldStatus, oldProgress;
    // painted starts as an empty region and StatusProc ORs each status bar paint's update region
    // into it; the test's OnBegin empties it again for every file.
    HRGN painted = CreateRectRgn(0, 0, 0, 0);
    int positionsSent = 0;

    // Members initialise in declaration order, so status and progress are set before Swap replaces
    // each window's procedure; the procedures Swap returns are kept to chain to and to restore
    // later.
    BarWatch(HWND S, HWND P) : status(S), progress(P), oldStatus(Swap(S, StatusProc)), oldProgress(Swap(P, ProgressProc)) {
        // current lets the static procedures reach this watch, so only one BarWatch may be live at
        // a time.
        current = this;
    }
    ~BarWatch() {
        // The old procedures go back before current is cleared, so no message reaches StatusProc
        // or ProgressProc while current is null.
        Swap(status, oldStatus);
        Swap(progress, oldProgress);
        DeleteObject(painted);
        current = nullptr;
    }
    static WNDPROC Swap(HWND h, WNDPROC p) {
        // SetWindowLongPtrA returns the previous procedure, which is how the constructor learns
        // what to chain to.
        return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p)));
    }
    static LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        // The update region is read before the old procedure runs, since that procedure's paint
        // handling validates it; an empty region adds nothing.
        if (m == WM_PAINT && GetUpdateRgn(h, r, FALSE) > NULLREGION)
            CombineRgn(current->painted, current->painted, r, RGN_OR);
        DeleteObject(r);
        return CallWindowProcA(current->oldStatus, h, m, w, l);
    }
    static LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        // Every PBM_SETPOS counts, even one that repeats the bar's current position.
        if (m == PBM_SETPOS) ++current->positionsSent;
        return CallWindowProcA(current->oldProgress, h, m, w, l);
    }
};

int TextWidth(HWND Bar, const std::string& S) {
    HDC dc = GetDC(Bar);
    // Measures in the font the bar reports, so widths match what the panel draws; the old font is
    // selected back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Bar, WM_GETFONT, 0, 0)));
    SIZE sz{};
    GetTextExtentPoint32A(dc, S.c_str(), static_cast<int>(S.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(Bar, dc);
    return sz.cx;
}

TEST_F(MainWindow, EachFileShowsAtOnceAndRepaintsOnlyWhatItChanged) {
    AnswerAll modals;
    TfrmMain* f = Make();
    std::vector<std::pair<std::string, std::string>> many;  // far more files than percent steps
    // Three hundred entries spread over three folders, a hundred each: i = 150 gives ./dir1/f150.
    for (int i = 0; i < 300; ++i) many.push_back({"./dir" + std::to_string(i / 100) + "/f" + std::to_string(i), "x"});
    // This path is too wide for the panel, so the shown name must be shortened.
    const std::string deep = "./" + std::string(60, 'd') + "/" + std::string(50, 's') + "/" + std::string(20, 'n') + ".txt";
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        many, {{"./one.bin", std::string(40000, '1')}, {"./two.bin", std::string(40000, '2')}}, {{"./a", "a"}, {deep, "b"}}};
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string dir = ScratchDir("main-filework-" + std::to_string(k));
        test::WriteAll(Join(dir, "files.tar"), DotSlashTar(cases[k]));
        f->OpenArchive(Join(dir, "files.tar"));
        TUnBase* reader = f->ReaderFor(f->Dovex1->ArcType());
        ASSERT_NE(reader, nullptr);
        const HWND bar = f->StatusBar1->Handle();
        BarWatch watch(bar, f->ProgressBar1->Handle());
        std::vector<std::string> faults;
        size_t begins = 0;
        const TOnBegin savedBegin = reader->OnBegin;
        const TOnProgress savedProgress = reader->OnProgress;
        reader->OnBegin = [&](TObject* s, const std::string& fn, int n, bool& x) {
            // Emptied before the real handler runs, so the checks below see only this file's
            // repaints.
            SetRectRgn(watch.painted, 0, 0, 0, 0);
            savedBegin(s, fn, n, x);
            char text[1024] = {};
            SendMessageA(bar, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
            // name skips the twelve characters of "Extracting: "; min keeps substr in range if the
            // text is shorter.
            const std::string shown = text, name = shown.substr(std::min<size_t>(shown.size(), 12));
            const int room = f->StatusBar1->Panels()[1]->Width() - 8;
            bool right = shown.rfind("Extracting: ", 0) == 0;
            if (TextWidth(bar, fn) <= room)
                right = right && name == fn;
            else  // folders leave from the front, after the drive
                right = right && TextWidth(bar, name) <= room && name.rfind(fn.substr(0, 3) + "...\\", 0) == 0 &&
                        name.substr(name.rfind('\\') + 1) == ExtractFileName(fn);
            if (!right)
                faults.push_back("shown: " + shown);
            // An update rectangle still pending means the text was set but not yet painted.
            if (GetUpdateRect(bar, nullptr, FALSE)) faults.push_back("left for a later paint: " + fn);
            RECT panel{};
            SendMessageA(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&panel));
            HRGN own = CreateRectRgnIndirect(&panel);
            // The first file also paints what the run's start changed.
            if (begins++ > 0 && CombineRgn(own, watch.painted, own, RGN_DIFF) != NULLREGION)
                faults.push_back("repainted beyond its panel: " + fn);
            DeleteObject(own);
        };
        reader->OnProgress = [&](TObject* s, uint8_t file, uint8_t done) {
            // With before read first, a call that leaves the position unchanged must send no
            // PBM_SETPOS, and one that moves it must send exactly one.
            const int before = static_cast<int>(SendMessageA(watch.progress, PBM_GETPOS, 0, 0));
            watch.positionsSent = 0;
            savedProgress(s, file, done);
            if (watch.positionsSent != (before != done ? 1 : 0)) faults.push_back("told without a move");
            if (SendMessageA(watch.progress, PBM_GETPOS, 0, 0) != done || GetUpdateRect(watch.progress, nullptr, FALSE))
                faults.push_back("progress not shown at once");
        };
        ASSERT_TRUE(CreateDirectoryA(Join(dir, "out").c_str(), nullptr));  // as the extract-all switch does
        f->ExtractFiles(Join(dir, "out"), "", "", 0, 1, true);
        // The saved handlers go back before the next case reuses the same form and reader.
        reader->OnBegin = savedBegin;
        reader->OnProgress = savedProgress;
        EXPECT_EQ(begins, cases[k].size());
        // Keeps at most three faults, so a bad run over 300 files stays readable.
        faults.resize(std::min<size_t>(faults.size(), 3));
        EXPECT_EQ(faults, std::vector<std::string>{});
        // After the run, the panel is back to its idle text and the hidden bar rests at 100.
        EXPECT_EQ(f->StatusBar1->Panels()[1]->Text(), "Ready...");
        EXPECT_FALSE(f->ProgressBar1->Visible());
        EXPECT_EQ(f->ProgressBar1->Position(), 100);
        EXPECT_EQ(f->RichEdit1->Lines().Count(), 0) << "a file of a clean run left a line";
    }
}

}  // namespace
}  // namespace bramble
