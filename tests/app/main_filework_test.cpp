// The window's work for each file a run writes: the status text and the
// progress bar show each file at once, as before, and a file repaints no
// more of the bars than its own news changed.
#include "app/forms/main_private.h"
#include "engine/core/helpers.h"
#include "main_window.h"

#include <commctrl.h>

namespace bramble {
namespace {

// Sits on top of the status bar's window procedure and keeps the area of
// every paint and every position sent to the progress bar.
struct BarWatch {
    static inline BarWatch* current = nullptr;
    HWND status, progress;
    WNDPROC oldStatus, oldProgress;
    HRGN painted = CreateRectRgn(0, 0, 0, 0);
    int paints = 0, positionsSent = 0;

    BarWatch(HWND Status, HWND Progress) : status(Status), progress(Progress) {
        current = this;
        oldStatus = Swap(status, StatusProc);
        oldProgress = Swap(progress, ProgressProc);
    }
    ~BarWatch() {
        Swap(status, oldStatus);
        Swap(progress, oldProgress);
        DeleteObject(painted);
        current = nullptr;
    }
    void Reset() {
        SetRectRgn(painted, 0, 0, 0, 0);
        paints = positionsSent = 0;
    }
    static WNDPROC Swap(HWND h, WNDPROC p) {
        return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p)));
    }
    static LRESULT CALLBACK StatusProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_PAINT) {
            HRGN r = CreateRectRgn(0, 0, 0, 0);
            if (GetUpdateRgn(h, r, FALSE) > NULLREGION) CombineRgn(current->painted, current->painted, r, RGN_OR);
            DeleteObject(r);
            ++current->paints;
        }
        return CallWindowProcA(current->oldStatus, h, m, w, l);
    }
    static LRESULT CALLBACK ProgressProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == PBM_SETPOS) ++current->positionsSent;
        return CallWindowProcA(current->oldProgress, h, m, w, l);
    }
};

std::string PanelText(HWND Bar, int Panel) {
    char text[1024] = {};
    SendMessageA(Bar, SB_GETTEXTA, static_cast<WPARAM>(Panel), reinterpret_cast<LPARAM>(text));
    return text;
}

int TextWidth(HWND Bar, const std::string& S) {
    HDC dc = GetDC(Bar);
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
    const std::string deep = "./" + std::string(6, 'd') + "/a-folder-with-a-rather-long-name/" +
                             std::string(40, 's') + "/and-one-more-level-below-it/" + std::string(60, 'n') + ".txt";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
    };
    std::vector<Case> cases;
    {
        // Far more files than percent steps: most leave the bar in place.
        Case many{"many small files", {}};
        for (int d = 0; d < 3; ++d) {
            many.files.push_back({"./dir" + std::to_string(d) + "/", ""});
            for (int i = 0; i < 100; ++i)
                many.files.push_back({"./dir" + std::to_string(d) + "/f" + std::to_string(i) + ".txt", "x" + std::to_string(i)});
        }
        cases.push_back(std::move(many));
    }
    cases.push_back({"few large files", {{"./one.bin", std::string(40000, '1')}, {"./two.bin", std::string(40000, '2')},
                                         {"./three.bin", std::string(40000, '3')}}});
    cases.push_back({"a name wider than its panel", {{"./short.txt", "a"}, {deep, "b"}, {"./last.txt", "c"}}});

    const int linesBefore = f->RichEdit1->Lines().Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = ScratchDir(std::string("main-filework-") + std::to_string(&c - cases.data()));
        const std::string archive = Join(dir, "files.tar");
        test::WriteAll(archive, DotSlashTar(c.files));
        f->OpenArchive(archive);
        TUnBase* reader = f->ReaderFor(f->Dovex1->ArcType());
        ASSERT_NE(reader, nullptr);
        const HWND bar = f->StatusBar1->Handle();
        BarWatch watch(bar, f->ProgressBar1->Handle());

        struct Begin {
            std::string shown;  // on the screen
            std::string kept;   // as the window keeps it
            std::string name;
            bool whole;      // nothing of the bar left to paint
            bool ownPanel;   // what was painted lies in the file's panel
        };
        std::vector<Begin> begins;
        std::vector<std::string> order;
        int moves = 0;
        bool progressShown = true, toldOnlyOnMoves = true;
        const TOnBegin savedBegin = reader->OnBegin;
        const TOnProgress savedProgress = reader->OnProgress;
        const TOnEnd savedEnd = reader->OnEnd;
        reader->OnBegin = [&](TObject* s, const std::string& fn, int n, bool& x) {
            watch.Reset();
            savedBegin(s, fn, n, x);
            RECT panel{};
            SendMessageA(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&panel));
            HRGN own = CreateRectRgnIndirect(&panel);
            HRGN outside = CreateRectRgn(0, 0, 0, 0);
            const bool inside = CombineRgn(outside, watch.painted, own, RGN_DIFF) == NULLREGION;
            DeleteObject(own);
            DeleteObject(outside);
            begins.push_back({PanelText(bar, 1), f->StatusBar1->Panels()[1]->Text(), fn, !GetUpdateRect(bar, nullptr, FALSE), inside});
            order.push_back("begin " + ExtractFileName(fn));
        };
        reader->OnProgress = [&](TObject* s, uint8_t file, uint8_t archiveDone) {
            const int before = static_cast<int>(SendMessageA(watch.progress, PBM_GETPOS, 0, 0));
            watch.Reset();
            savedProgress(s, file, archiveDone);
            if (before != archiveDone) ++moves;
            toldOnlyOnMoves &= watch.positionsSent == (before != archiveDone ? 1 : 0);
            progressShown &= SendMessageA(watch.progress, PBM_GETPOS, 0, 0) == archiveDone &&
                             !GetUpdateRect(watch.progress, nullptr, FALSE);
        };
        reader->OnEnd = [&](TObject* s, const std::string& fn, bool pass) {
            savedEnd(s, fn, pass);
            order.push_back("end " + ExtractFileName(fn));
        };
        // As the extract-all switch runs it.
        ASSERT_TRUE(CreateDirectoryA(Join(dir, "out").c_str(), nullptr));
        f->ExtractFiles(Join(dir, "out"), "", "", 0, 1, true);
        reader->OnBegin = savedBegin;
        reader->OnProgress = savedProgress;
        reader->OnEnd = savedEnd;

        size_t files = 0;
        for (const auto& [name, data] : c.files) files += name.back() != '/';
        ASSERT_EQ(begins.size(), files);
        const int room = f->StatusBar1->Panels()[1]->Width() - 8;
        size_t wholeBar = 0;
        for (size_t i = 0; i < begins.size(); ++i) {
            const Begin& b = begins[i];
            SCOPED_TRACE(b.name);
            EXPECT_EQ(b.shown, b.kept);
            ASSERT_EQ(b.shown.rfind("Extracting: ", 0), 0u) << b.shown;
            const std::string shown = b.shown.substr(12);
            if (TextWidth(bar, b.name) <= room) {
                EXPECT_EQ(shown, b.name);
            } else {
                // Folders leave from the front, after the drive.
                EXPECT_EQ(shown.rfind(b.name.substr(0, b.name.find('\\') + 1) + "...\\", 0), 0u) << shown;
                EXPECT_EQ(shown.substr(shown.size() - ExtractFileName(b.name).size()), ExtractFileName(b.name));
                EXPECT_LE(TextWidth(bar, shown), room) << shown;
            }
            EXPECT_TRUE(b.whole) << "the text waits for a later paint";
            // The first file also paints what the run's start changed.
            if (i > 0 && !b.ownPanel) ++wholeBar;
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_EQ(wholeBar, 0u) << "files that repainted more of the bar than their own panel";
        EXPECT_TRUE(progressShown);
        EXPECT_TRUE(toldOnlyOnMoves) << moves << " moves";
        EXPECT_GT(moves, 0);
        for (size_t i = 0; i + 1 < order.size(); i += 2) {
            EXPECT_EQ(order[i].substr(6), order[i + 1].substr(4));
            EXPECT_EQ(order[i].rfind("begin ", 0), 0u);
        }
        EXPECT_EQ(PanelText(bar, 1), "Ready...");
        EXPECT_FALSE(f->ProgressBar1->Visible());
        EXPECT_EQ(f->ProgressBar1->Position(), 100);
        EXPECT_EQ(f->RichEdit1->Lines().Count(), linesBefore) << "a file of a clean run left a line";
        EXPECT_EQ(Tree(Join(dir, "out")).size(), files);
    }
}

}  // namespace
}  // namespace bramble
