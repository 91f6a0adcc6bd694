// The main window's entry list driven in-process: archives listed through
// the lister into an owner-data list view and read back from the window,
// sorting by every column, typeahead, totals, shell icons and type names.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/forms/entrylist.h"
#include "engine/lister/dovex.h"
#include "engine/core/helpers.h"
#include "support/testenv.h"
#include "ui/comctrls.h"
#include "ui/forms.h"
#include "ui/ui_support.h"

namespace bramble {
namespace {

using test::Pump;

// What this thread has run so far, in milliseconds of processor time: the
// cost of the work itself, however busy the machine is with other work.
int64_t ThreadCpuMs() {
    // GetThreadTimes reports kernel and user time in 100-nanosecond ticks. A failed call returns
    // -1, which the timing test asserts against before it trusts any difference.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return -1;
    auto ms = [](const FILETIME& t) {
        // Joins the two 32-bit halves into one tick count, then divides by 10000 ticks per
        // millisecond; for example 25,000,000 ticks become 2500 ms.
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000);
    };
    // Kernel plus user time is everything the thread itself has run, so waiting on the clock is
    // left out.
    return ms(kernel) + ms(user);
}

// Test harness: a 900×500 form whose list view fills it, the TEntryList under test, and the names
// passed to OnInstallEntry. Virtual chooses between the owner-data view and the plain-items view.
struct ListWindow {
    TForm* form = new TForm(nullptr);
    TListView* lv = new TListView(form);
    std::unique_ptr<TEntryList> list;
    std::vector<std::string> install;

    // Setup runs after the TEntryList is built on the view, and the form is shown and pumped last,
    // so each test starts with a live window.
    explicit ListWindow(bool Virtual = true) {
        form->SetBounds(0, 0, 900, 500);
        lv->SetParent(form);
        lv->SetAlign(alClient);
        list = std::make_unique<TEntryList>(lv, Virtual);
        list->Setup();
        list->OnInstallEntry = [this](const std::string& Name) { install.push_back(Name); };
        form->Show();
        Pump();
    }
    ~ListWindow() {
        // The list is released before the form is freed, so it is destroyed while the view it was
        // built on still exists; member order alone would free it after the form.
        list.reset();
        TCustomForm::Free(form);
    }
    // Reads one cell through LVM_GETITEMTEXTA, as a user would see it. The buffer is zeroed, so a
    // row the view cannot supply reads back as an empty string.
    std::string Text(int Item, int Sub) {
        char buf[520] = {};
        LVITEMA it{};
        it.iSubItem = Sub;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        SendMessageA(lv->Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(Item), reinterpret_cast<LPARAM>(&it));
        return buf;
    }
    // Reads the icon index the view shows for a row, to compare with the entry's own Icon.
    int Image(int Item) {
        LVITEMA it{};
        it.mask = LVIF_IMAGE;
        it.iItem = Item;
        SendMessageA(lv->Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
        return it.iImage;
    }
    // Collects one column's text for every row in display order; Column(0) gives the names in the
    // current sort order.
    std::vector<std::string> Column(int Sub) {
        std::vector<std::string> out;
        int n = ListView_GetItemCount(lv->Handle());
        for (int i = 0; i < n; ++i) out.push_back(Text(i, Sub));
        return out;
    }
    // Lists an archive the way the main window does: emptied at the start,
    // one record per OnRead, the count handed over at the end.
    TDovex& List(const std::string& Path) {
        // Clearing on activation is what keeps a second listing of the same archive from adding to
        // the first.
        dovex.OnActivate = [this](TObject*) { list->Clear(); };
        dovex.OnRead = [this](TObject* Sender, int Offset, int) {
            // The lister passes itself as Sender; each record is added with the offset reported
            // alongside it.
            list->AddFromComponent(*static_cast<TZipCommon*>(Sender), Offset);
        };
        // The view is told the count once, after the last record, not once per OnRead.
        dovex.OnDeactivate = [this](TObject*) { list->UpdateCount(); };
        // "*.*" selects every entry in the archive.
        dovex.SetFileSpec({"*.*"});
        dovex.SetArchiveFile(Path);
        dovex.ReadArchive();
        Pump();
        // Returned so the caller can compare the list's totals with the lister's own.
        return dovex;
    }
    // Declared after the other members; the handlers set in List capture this and reach list
    // through it.
    TDovex dovex;
};

// Builds a record for direct Add calls. By default it has a 0 ratio, the "Stored" method and no
// encryption.
TEntryInfo Entry(const std::string& Name, int64_t Size, int64_t Packed, TDateTime Date, uint8_t Ratio = 0,
                 const std::string& Method = "Stored", bool Encrypted = false) {
    TEntryInfo e;
    e.FileName = Name;
    e.UnpackedSize = Size;
    e.PackedSize = Packed;
    e.DateTime = Date;
    e.Ratio = Ratio;
    e.MethodName = Method;
    e.Encrypted = Encrypted;
    return e;
}

// Parses the digits and formats them with FormatThousands, so the expected text uses the same
// locale separator as the window. An example is "6000000000", a value past 32 bits.
std::string Thousands(const std::string& Digits) { return FormatThousands(std::stoll(Digits)); }

// Checks the owner-data report view with multi-select and read-only, its twelve captions and its
// default widths, and how stored widths are applied.
TEST(EntryList, SetsUpTheTwelveColumnsOfAnOwnerDataReportView) {
    ListWindow w;
    EXPECT_TRUE(w.lv->OwnerData());
    EXPECT_EQ(w.lv->ViewStyle(), vsReport);
    EXPECT_TRUE(w.lv->MultiSelect());
    EXPECT_TRUE(w.lv->ReadOnly());
    const char* captions[] = {"Name",   "Size",      "Packed",    "Ratio",     "Folder",    "Modified",
                              "Method", "File Type", "Offset",    "Encrypted", "Volume ID", "File Comment"};
    const int widths[] = {140, 70, 70, 38, 90, 70, 58, 100, 50, 40, 200, 150};
    ASSERT_EQ(w.lv->Columns().Count(), 12);
    for (int i = 0; i < 12; ++i) {
        HDITEMA hd{};
        char buf[64] = {};
        hd.mask = HDI_TEXT;
        hd.pszText = buf;
        hd.cchTextMax = sizeof buf;
        // The captions are read from the header control itself, so the test checks what the window
        // shows.
        SendMessageA(ListView_GetHeader(w.lv->Handle()), HDM_GETITEMA, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&hd));
        EXPECT_STREQ(buf, captions[i]);
        EXPECT_EQ(ListView_GetColumnWidth(w.lv->Handle(), i), widths[i]) << captions[i];
    }
    // Size, Packed and Offset are right-aligned.
    for (int i : {1, 2, 8}) EXPECT_EQ(w.lv->Columns()[i]->Alignment(), taRightJustify);
    // Stored widths replace the defaults; a short or long list is tolerated.
    w.list->SetColumnWidths({200, 0, 90});
    // In {200, 0, 90}, the 0 leaves column 1 at its default of 70, and the short list leaves the
    // rest alone.
    EXPECT_EQ(w.list->ColumnWidths()[0], 200);
    EXPECT_EQ(w.list->ColumnWidths()[1], 70);
    EXPECT_EQ(w.list->ColumnWidths()[2], 90);
    w.list->SetColumnWidths(std::vector<int>(20, 60));
    // Twenty widths still give twelve columns; the extra widths are dropped.
    EXPECT_EQ(w.list->ColumnWidths().size(), 12u);
}

// Each fixture is listed twice: first on its own, to record what the lister reports, then through
// the window. Row i must match the i-th OnRead, so the list keeps the lister's order until it is
// sorted.
TEST(EntryList, ShowsEveryEntryTheListerReportsForArchivesOfSeveralKinds) {
    for (const char* file : {"plain.zip", "ustar.tar", "plain.lzh"}) {
        SCOPED_TRACE(file);
        std::string path = test::Join(test::FixturesDir(), file);
        ASSERT_TRUE(FindFileExists(path)) << path;

        // What the lister reports, collected on its own.
        std::vector<std::pair<TEntryInfo, int>> expected;
        {
            TDovex d;
            d.SetFileSpec({"*.*"});
            d.SetArchiveFile(path);
            // Each record's EntryInfo and offset are stored as values at the moment OnRead fires.
            d.OnRead = [&](TObject*, int Offset, int) { expected.push_back({d.EntryInfo, Offset}); };
            d.ReadArchive();
        }
        // Each fixture must hold at least four entries for the later checks to mean anything.
        ASSERT_GE(expected.size(), 4u);

        ListWindow w;
        TDovex& d = w.List(path);
        ASSERT_EQ(w.list->Count(), static_cast<int>(expected.size()));
        ASSERT_EQ(ListView_GetItemCount(w.lv->Handle()), w.list->Count());
        std::map<std::string, int64_t> sizes;
        for (size_t i = 0; i < expected.size(); ++i) {
            const TEntryInfo& e = expected[i].first;
            int row = static_cast<int>(i);
            // Columns 0 and 4 split the stored name into file name and folder. Columns 1 and 2 are
            // grouped sizes, column 3 is the ratio with "%" and column 5 is the formatted date.
            EXPECT_EQ(w.Text(row, 0), ExtractFileName(e.FileName));
            EXPECT_EQ(w.Text(row, 1), FormatThousands(e.UnpackedSize));
            EXPECT_EQ(w.Text(row, 2), FormatThousands(e.PackedSize));
            EXPECT_EQ(w.Text(row, 3), std::to_string(e.Ratio) + "%");
            EXPECT_EQ(w.Text(row, 4), ExtractFilePath(e.FileName));
            EXPECT_EQ(w.Text(row, 5), FormatEntryDate(e.DateTime));
            EXPECT_EQ(w.Text(row, 6), e.MethodName);
            // The file type comes from the shell, so the only check is that it is not empty.
            EXPECT_FALSE(w.Text(row, 7).empty());
            // The offset column shows the offset OnRead passed, not a row number.
            EXPECT_EQ(w.Text(row, 8), std::to_string(expected[i].second));
            EXPECT_EQ(w.Text(row, 9), "No");
            EXPECT_EQ(w.list->GetEntry(row)->StoredName(), e.FileName);
            EXPECT_EQ(w.Image(row), w.list->GetEntry(row)->Icon);
            sizes[e.FileName] = e.UnpackedSize;
        }
        // The fixture's inputs, whatever the archive's order.
        EXPECT_EQ(sizes["big.bin"], 102400);
        EXPECT_GT(sizes["sub\\nested.txt"], 0);
        std::vector<std::string> folders = w.Column(4);
        EXPECT_NE(std::find(folders.begin(), folders.end(), "sub\\"), folders.end());
        // The totals text reads "Total <count> file(s), " followed by FormatKB of the lister's
        // unpacked total.
        EXPECT_EQ(w.list->TotalSize(), d.TotalUnpacked());
        EXPECT_EQ(w.list->TotalsText(d.TotalUnpacked()),
                  "Total " + std::to_string(expected.size()) + " file(s), " + FormatKB(d.TotalUnpacked()));
    }
}

// Every entry of the encrypted fixture shows "Yes" in the Encrypted column.
TEST(EntryList, MarksEncryptedEntries) {
    ListWindow w;
    w.List(test::Join(test::FixturesDir(), "encrypted.zip"));
    ASSERT_GT(w.list->Count(), 0);
    for (const std::string& e : w.Column(9)) EXPECT_EQ(e, "Yes");
}

// A row is selected before the second listing. The second listing then gives n rows, not 2n, and
// after Clear no entry, row or selection is left.
TEST(EntryList, ListingAgainEmptiesTheListFirst) {
    ListWindow w;
    std::string path = test::Join(test::FixturesDir(), "plain.zip");
    w.List(path);
    int n = w.list->Count();
    ASSERT_GT(n, 0);
    w.lv->SetIsSelected(0, true);
    w.List(path);
    EXPECT_EQ(w.list->Count(), n);
    EXPECT_EQ(ListView_GetItemCount(w.lv->Handle()), n);
    w.list->Clear();
    EXPECT_EQ(w.list->Count(), 0);
    EXPECT_EQ(ListView_GetItemCount(w.lv->Handle()), 0);
    EXPECT_EQ(w.list->GetEntry(0), nullptr);
    EXPECT_TRUE(w.list->SelectedItems().empty());
}

// Records whose text order differs from their value order in every numeric
// column: sizes beyond 4 GB, 999 against 1,024, a 1999 date against 2000.
struct SortRows {
    ListWindow& w;
    explicit SortRows(ListWindow& W) : w(W) {
        // Arguments after the record are the offset and the volume ID. As text, "1,024" sorts
        // before "999" and offset "1000" before "20", which is why only a sort by value gives the
        // expected orders.
        w.list->Add(Entry("b.txt", 1024, 10, EncodeDateTime(1999, 12, 31, 23, 59, 0), 10, "DeflateN"), 300, "VOL1");
        w.list->Add(Entry("A.doc", 999, 5000000000LL, EncodeDateTime(2000, 1, 1, 0, 0, 0), 9, "Stored", true), 20);
        // 1 s after A.doc: the same text, a later stored time.
        w.list->Add(Entry("dir\\c.bin", 6000000000LL, 2, EncodeDateTime(2000, 1, 1, 0, 0, 1), 50, "Frozen-5"),
                    1000, "VOL0");
        w.list->Add(Entry("d.TXT", 0, 0, EncodeDateTime(1980, 1, 1, 0, 0, 0), 0, "Stored"), 1);
        // Add alone does not give the view its row count; UpdateCount does.
        w.list->UpdateCount();
        Pump();
    }
    std::vector<std::string> Names() { return w.Column(0); }
};

// Checks every column in both directions. Sizes, packed sizes, dates and offsets must sort by
// value, and columns with equal values must keep ties in their earlier order.
TEST(EntryList, SortsEveryColumnBothWaysByValueWhereTheColumnHoldsNumbersOrDates) {
    ListWindow w;
    SortRows rows(w);
    using V = std::vector<std::string>;
    // For Modified, A.doc comes before c.bin only by their one-second gap, which the
    // minute-precision date text does not show. Name order ignores the folder and case.
    const std::map<int, V> ascending = {
        {ecName, {"A.doc", "b.txt", "c.bin", "d.TXT"}},
        {ecSize, {"d.TXT", "A.doc", "b.txt", "c.bin"}},
        {ecPacked, {"d.TXT", "c.bin", "b.txt", "A.doc"}},
        {ecModified, {"d.TXT", "b.txt", "A.doc", "c.bin"}},
        {ecOffset, {"d.TXT", "A.doc", "b.txt", "c.bin"}},
    };
    for (const auto& [column, order] : ascending) {
        SCOPED_TRACE(TEntryList::ColumnCaption(column));
        w.list->Sort(column, true);
        Pump();
        EXPECT_EQ(rows.Names(), order);
        w.list->Sort(column, false);
        Pump();
        V names = rows.Names();
        // An exact reverse works here because none of these columns has two equal values.
        EXPECT_EQ(V(names.rbegin(), names.rend()), order);
    }
    // Columns with equal values: in order both ways, ties keep their order.
    const std::map<int, std::pair<std::string, std::string>> firstLast = {
        {ecFolder, {"", "c.bin"}}, {ecEncrypted, {"", "A.doc"}}, {ecVolumeID, {"", "b.txt"}}};
    for (const auto& [column, last] : firstLast) {
        SCOPED_TRACE(TEntryList::ColumnCaption(column));
        // Sorting by name first sets the order of ties. The CompareText check below then shows the
        // second sort kept that order, so the sort is stable.
        w.list->Sort(ecName, true);
        w.list->Sort(column, true);
        Pump();
        EXPECT_EQ(rows.Names().back(), last.second);
        for (int i = 0; i + 1 < w.list->Count(); ++i) {
            int c = TEntryList::CompareBy(column, *w.list->GetEntry(i), *w.list->GetEntry(i + 1));
            EXPECT_LE(c, 0);
            if (c == 0) {
                EXPECT_LT(CompareText(w.list->GetEntry(i)->Name, w.list->GetEntry(i + 1)->Name), 0);
            }
        }
        w.list->Sort(column, false);
        Pump();
        EXPECT_EQ(rows.Names().front(), last.second);
        // Descending checks only the order of values, not the order of ties.
        for (int i = 0; i + 1 < w.list->Count(); ++i)
            EXPECT_GE(TEntryList::CompareBy(column, *w.list->GetEntry(i), *w.list->GetEntry(i + 1)), 0);
    }
    // The ratio column orders as text: 9% after 10% and 50%.
    w.list->Sort(ecRatio, true);
    Pump();
    EXPECT_EQ(w.Column(3), (V{"0%", "10%", "50%", "9%"}));
    // Every other text column is in order both ways, and the window's texts
    // follow the records.
    for (int column : {ecMethod, ecFileType, ecFileComment}) {
        for (bool asc : {true, false}) {
            w.list->Sort(column, asc);
            Pump();
            for (int i = 0; i + 1 < w.list->Count(); ++i) {
                int c = TEntryList::CompareBy(column, *w.list->GetEntry(i), *w.list->GetEntry(i + 1));
                EXPECT_TRUE(asc ? c <= 0 : c >= 0);
            }
            // The name shown in each row is the record now at that index, so the view reads the
            // records after they are reordered.
            for (int i = 0; i < w.list->Count(); ++i) EXPECT_EQ(w.Text(i, 0), w.list->GetEntry(i)->Name);
        }
    }
    // Sizes beyond 32 bits show in full.
    w.list->Sort(ecSize, false);
    Pump();
    // c.bin's 6,000,000,000 needs more than 32 bits and leads the descending size order.
    EXPECT_EQ(w.Text(0, 1), Thousands("6000000000"));
    EXPECT_EQ(w.Text(0, 4), "dir\\");
}

// The initial state is column 0 with SortAscending false. A new column sorts ascending, and a
// second click on the same column reverses it.
TEST(EntryList, HeaderClicksPickTheColumnAscendingAndFlipOnTheSameColumn) {
    ListWindow w;
    SortRows rows(w);
    EXPECT_EQ(w.list->SortColumn(), 0);
    EXPECT_FALSE(w.list->SortAscending());
    auto click = [&](int column) {
        NMLISTVIEW nm{};
        nm.hdr.hwndFrom = w.lv->Handle();
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(w.lv->Handle()));
        nm.hdr.code = LVN_COLUMNCLICK;
        nm.iItem = -1;
        nm.iSubItem = column;
        // An LVN_COLUMNCLICK notification is sent to the parent form with the view's control ID,
        // the same message a real header click produces.
        SendMessageA(w.form->Handle(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        Pump();
    };
    click(ecSize);
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"d.TXT", "A.doc", "b.txt", "c.bin"}));
    click(ecSize);
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"c.bin", "b.txt", "A.doc", "d.TXT"}));
    EXPECT_FALSE(w.list->SortAscending());
    click(ecName);
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"A.doc", "b.txt", "c.bin", "d.TXT"}));
    EXPECT_TRUE(w.list->SortAscending());
    EXPECT_EQ(w.list->SortColumn(), ecName);
}

// A day's hundred-thousandth is 864 ms. Gaps of 0 and ±300 ms fall inside it and compare equal,
// while ±1000 ms and 60 s fall outside and give -1 or 1.
TEST(EntryList, ModifiedTimesCloserThanTheDaysHundredThousandthCompareEqual) {
    struct Case {
        int ms;  // the second entry's time after the first
        int want;
    } cases[] = {{0, 0}, {300, 0}, {-300, 0}, {1000, -1}, {-1000, 1}, {60000, -1}};
    const TDateTime base = EncodeDateTime(2001, 5, 6, 7, 8, 9);
    for (const Case& c : cases) {
        TShellItem a, b;
        a.DateValue = base;
        // Milliseconds become fractions of a day; for example 1000 ms adds 1000 / 86,400,000 ≈
        // 0.0000116 day.
        b.DateValue = base + c.ms / 86400000.0;
        EXPECT_EQ(TEntryList::CompareBy(ecModified, a, b), c.want) << c.ms;
    }
}

// OnDataFind is called directly. Matching ignores case, an exact find also accepts a prefix ("br"
// finds bravo.txt at 2), and "a" from start 1 comes back round to 0.
TEST(EntryList, AnExactFindMatchesANameTheTextStarts) {
    ListWindow w;
    for (const char* n : {"alpha.txt", "beta.txt", "bravo.txt"})
        w.list->Add(Entry(n, 1, 1, EncodeDateTime(2000, 1, 1, 0, 0, 0), 0, "Stored"));
    w.list->UpdateCount();
    Pump();
    struct Case {
        TItemFind kind;
        const char* text;
        int start, want;
    } cases[] = {
        {ifExactString, "br", 0, 2},  {ifExactString, "BETA", 0, 1}, {ifExactString, "beta.txt", 0, 1},
        {ifExactString, "a", 1, 0},   {ifPartialString, "b", 0, 1},  {ifExactString, "c", 0, -1},
    };
    for (const Case& c : cases) {
        // index starts at -1, and a text no name starts with, such as "c", leaves it there.
        int index = -1;
        w.lv->OnDataFind(w.lv, c.kind, c.text, TPoint{0, 0}, nullptr, c.start, sdAll, true, index);
        EXPECT_EQ(index, c.want) << c.text;
    }
}

// FindPrefix(text, start, wrap) looks from start, including start itself, toward the end of the
// list. If wrap is set, it then goes back to the top.
TEST(EntryList, TypeaheadFindsTheFirstNameStartingWithTheTextWrappingToTheTop) {
    ListWindow w;
    for (const char* n : {"alpha.txt", "beta.txt", "Bravo.txt", "charlie.txt", "zulu.txt"})
        w.list->Add(Entry(n, 1, 1, 0));
    w.list->UpdateCount();
    Pump();
    EXPECT_EQ(w.list->FindPrefix("b", 0, true), 1);
    EXPECT_EQ(w.list->FindPrefix("BR", 0, true), 2);
    EXPECT_EQ(w.list->FindPrefix("b", 2, true), 2);
    EXPECT_EQ(w.list->FindPrefix("a", 1, true), 0);   // wraps to the top
    EXPECT_EQ(w.list->FindPrefix("a", 1, false), -1);
    EXPECT_EQ(w.list->FindPrefix("zu", 0, false), 4);  // the last entry too
    // A text longer than every name matches nothing.
    EXPECT_EQ(w.list->FindPrefix("zulu.txt.", 0, true), -1);
    EXPECT_EQ(w.list->FindPrefix("x", 3, true), -1);

    // Through the window, as typing does.
    auto find = [&](const char* text, UINT flags, int start) {
        LVFINDINFOA fi{};
        fi.flags = flags;
        fi.psz = text;
        return static_cast<int>(SendMessageA(w.lv->Handle(), LVM_FINDITEMA, static_cast<WPARAM>(start),
                                             reinterpret_cast<LPARAM>(&fi)));
    };
    EXPECT_EQ(find("ch", LVFI_PARTIAL | LVFI_WRAP, -1), 3);
    EXPECT_EQ(find("ZU", LVFI_PARTIAL | LVFI_WRAP, -1), 4);
    EXPECT_EQ(find("BRAVO.TXT", LVFI_STRING, -1), 2);
    EXPECT_EQ(find("bra", LVFI_STRING, -1), 2);  // an exact find too matches what the name starts with
    EXPECT_EQ(find("q", LVFI_PARTIAL | LVFI_WRAP, -1), -1);

    // Typing a letter in the list moves the selection there.
    w.lv->SetFocus();
    // 'z' is typed into the focused view, and its incremental search selects zulu.txt.
    SendMessageA(w.lv->Handle(), WM_CHAR, 'z', 1);  // repeat count 1
    Pump();
    EXPECT_EQ(w.lv->ItemIndex(), 4);
}

// Totals and selection sums go beyond 32 bits. In SortRows the sizes add to 6,000,000,000 + 1024 +
// 999 + 0, and the packed sizes to 5,000,000,000 + 10 + 2 + 0.
TEST(EntryList, TotalsAndSelectedBytesAreSixtyFourBit) {
    ListWindow w;
    SortRows rows(w);
    EXPECT_EQ(w.list->TotalSize(), 6000000000LL + 1024 + 999);
    EXPECT_EQ(w.list->TotalPacked(), 5000000000LL + 12);
    EXPECT_EQ(w.list->SelectedText(), "0 file(s) selected, 0 bytes");
    // The rows are still in insertion order, so rows 0 and 2 are b.txt and dir\c.bin.
    w.lv->SetIsSelected(0, true);  // b.txt, 1024
    w.lv->SetIsSelected(2, true);  // c.bin, 6 GB
    EXPECT_EQ(w.list->SelectedCount(), 2);
    EXPECT_EQ(w.list->SelectedBytes(), 6000000000LL + 1024);
    // Selected names are the full stored names, folder included.
    EXPECT_EQ(w.list->SelectedNames(), (std::vector<std::string>{"b.txt", "dir\\c.bin"}));
    EXPECT_EQ(w.list->SelectedText(), "2 file(s) selected, " + FormatKB(6000000000LL + 1024));
    w.lv->SelectAll();
    EXPECT_EQ(w.list->SelectedBytes(), w.list->TotalSize());

    // A negative size gives no text, and sizes below 1024 stay in bytes. 1536 gives "1.5 KB", and
    // 6,000,000,000 / 1,048,576 ≈ 5722 MB shows as "5.72E3 MB".
    EXPECT_EQ(FormatKB(-1), "");
    EXPECT_EQ(FormatKB(0), "0 bytes");
    EXPECT_EQ(FormatKB(1023), "1023 bytes");
    EXPECT_EQ(FormatKB(1536), "1.5 KB");
    EXPECT_EQ(FormatKB(1048576), "1 MB");
    EXPECT_EQ(FormatKB(6000000000LL), "5.72E3 MB");
    // The separator is the locale's; the digits group by three.
    std::string grouped = FormatThousands(1234567);
    std::string digits;
    for (char c : grouped)
        if (c >= '0' && c <= '9') digits += c;
    EXPECT_EQ(digits, "1234567");
    EXPECT_GT(grouped.size(), 7u);
    EXPECT_EQ(FormatThousands(-1234), "-" + FormatThousands(1234));
    EXPECT_EQ(FormatThousands(999), "999");
    // The date shows as month/day/two-digit year with hours and minutes, and no seconds.
    EXPECT_EQ(FormatEntryDate(EncodeDateTime(2001, 2, 3, 4, 5, 6)), "02/03/01 04:05");
}

// Add reports SETUP.EXE, Install.bat and oem.INF without their folders, in any letter case.
// "setu.exe" and readme.txt are not reported, and neither is the folder entry.
TEST(EntryList, InstallItemsComeFromSetupAndInstallProgramsAndInfFiles) {
    ListWindow w;
    for (const char* n : {"SETUP.EXE", "disk1\\Install.bat", "drv\\oem.INF", "readme.txt", "setu.exe", "dir\\"})
        w.list->Add(Entry(n, 1, 1, 0));
    EXPECT_EQ(w.install, (std::vector<std::string>{"SETUP.EXE", "Install.bat", "oem.INF"}));
    // Every program shows the generic program icon.
    EXPECT_EQ(w.list->GetEntry(0)->Icon, TShellFileInfo::IconIndex("test.com"));
    // A folder entry (listed with "Show empty folders") has no name of its own.
    EXPECT_EQ(w.list->GetEntry(5)->Name, "");
    // The folder entry keeps its stored path in Folder.
    EXPECT_EQ(w.list->GetEntry(5)->Folder, "dir\\");
}

// Listing and sorting 100,000 records must stay within a bounded amount of CPU time, and the
// owner-data view must build only the rows it shows.
TEST(EntryList, AHundredThousandRowsListAndSortQuickly) {
    ListWindow w;
    int asked = 0;
    auto previous = w.lv->OnData;
    // Wraps the list's OnData handler to count how often the view asks for a row.
    w.lv->OnData = [&](TObject* s, TListItem* i) {
        ++asked;
        previous(s, i);
    };
    const int64_t t0 = ThreadCpuMs();
    for (int i = 0; i < 100000; ++i) {
        // 7919 shares no factor with 100,000, so k takes each value from 0 to 99,999 once, in
        // scrambled order. Names spread over 50 folders and two extensions, and dates step 1/1000
        // day per k.
        int k = (i * 7919) % 100000;
        w.list->Add(Entry("dir" + std::to_string(k % 50) + "\\file" + std::to_string(k) + (k % 3 ? ".txt" : ".dat"),
                          static_cast<int64_t>(k) * 100000, k, 36000 + k / 1000.0),
                    i * 64);
    }
    w.list->UpdateCount();
    Pump();
    const int64_t t1 = ThreadCpuMs();
    w.list->Sort(ecName, true);
    w.list->Sort(ecSize, false);
    w.list->Sort(ecModified, true);
    Pump();
    const int64_t t2 = ThreadCpuMs();
    // About 0.4 s and 0.25 s of the processor. Measured as this thread's
    // own time, not the clock's: a machine loaded by other work stretches
    // the clock's, a listing or sort gone quadratic stretches both.
    ASSERT_GE(t0, 0) << "no thread times";
    EXPECT_GT(t2 - t0, 0) << "the thread's times do not move";
    // Each phase gets 3000 ms, far above the expected cost but well below what a quadratic
    // algorithm would take on this many rows.
    EXPECT_LT(t1 - t0, 3000);
    EXPECT_LT(t2 - t1, 3000);
    EXPECT_EQ(ListView_GetItemCount(w.lv->Handle()), 100000);
    EXPECT_LT(asked, 1000);  // only the rows on screen were built
    // After the last sort by Modified, every 997th neighbouring pair is checked for ascending
    // dates.
    for (int i = 0; i + 1 < 100000; i += 997)
        EXPECT_LE(w.list->GetEntry(i)->DateValue, w.list->GetEntry(i + 1)->DateValue);
    // The first and last rows show the names of the records at those indexes.
    EXPECT_EQ(w.Text(0, 0), w.list->GetEntry(0)->Name);
    EXPECT_EQ(w.Text(99999, 0), w.list->GetEntry(99999)->Name);
}

TEST(EntryList, IconsAndTypeNamesAreAskedOncePerExtension) {
    // The cache is cleared so the call counts start from nothing. The lookup hooks count each name
    // and then pass it to the shell, except that "file.xyz" gets no type name, so it stands for a
    // type the shell does not know.
    TShellFileInfo::ClearCache();
    std::map<std::string, int> iconCalls, typeCalls;
    TShellFileInfo::IconLookup = [&](const std::string& Name) {
        ++iconCalls[Name];
        return TZipCommon::GetFileIconIndex(Name);
    };
    TShellFileInfo::TypeLookup = [&](const std::string& Name) {
        ++typeCalls[Name];
        return Name == "file.xyz" ? std::string() : TZipCommon::GetFileTypeName(Name);
    };
    {
        ListWindow w;
        for (int i = 0; i < 300; ++i)
            w.list->Add(Entry("f" + std::to_string(i) + (i % 3 == 0 ? ".txt" : i % 3 == 1 ? ".TXT" : ".xyz"), 1, 1, 0));
        w.list->Add(Entry("noext", 1, 1, 0));
        w.list->Add(Entry("prog.exe", 1, 1, 0));
        // The lookups receive names built from the extension. ".txt" and ".TXT" share one lookup,
        // and "file.com" serves every program.
        EXPECT_EQ(iconCalls.size(), 4u);  // .txt (any case), .xyz, no extension, the program icon
        for (const auto& [name, n] : iconCalls) EXPECT_EQ(n, 1) << name;
        EXPECT_EQ(iconCalls.count("file.com"), 1u);
        for (const auto& [name, n] : typeCalls) EXPECT_EQ(n, 1) << name;
        // A type the shell does not know: the extension as stored + " File".
        EXPECT_EQ(w.list->GetEntry(2)->FileType, "xyz File");
        // f0.txt and f1.TXT share one cached type name.
        EXPECT_EQ(w.list->GetEntry(0)->FileType, w.list->GetEntry(1)->FileType);
        EXPECT_FALSE(w.list->GetEntry(0)->FileType.empty());
        // The shell's system image list really has the indices.
        SetSystemImageLists(w.lv);
        ASSERT_NE(w.lv->SmallImages(), nullptr);
        ASSERT_NE(w.lv->LargeImages(), nullptr);
        int count = ImageList_GetImageCount(w.lv->SmallImages()->Handle());
        EXPECT_GT(count, 0);
        for (int i = 0; i < w.list->Count(); ++i) {
            EXPECT_GE(w.list->GetEntry(i)->Icon, 0);
            EXPECT_LT(w.list->GetEntry(i)->Icon, count);
        }
        HIMAGELIST system = w.lv->SmallImages()->Handle();
        EXPECT_EQ(reinterpret_cast<HIMAGELIST>(
                      SendMessageA(w.lv->Handle(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)), system);
        // Detaching clears both image lists on the view, but the system list itself survives with
        // the same count.
        FreeSystemImageLists(w.lv);
        EXPECT_EQ(w.lv->SmallImages(), nullptr);
        EXPECT_EQ(w.lv->LargeImages(), nullptr);
        // Shared, not destroyed: the system list still answers.
        EXPECT_EQ(ImageList_GetImageCount(system), count);
        SetSystemImageLists(w.lv);  // left for the window to free
    }
    // The hooks capture maps local to this test, so they and the cache are reset before the next
    // test.
    TShellFileInfo::IconLookup = nullptr;
    TShellFileInfo::TypeLookup = nullptr;
    TShellFileInfo::ClearCache();
}

// Without owner data the rows are real items. A first ColumnClick sorts Modified ascending and a
// second reverses it; selection sums and names then read the reordered rows.
TEST(EntryList, PlainItemsModeFillsAndSortsTheSameWay) {
    ListWindow w(false);
    EXPECT_FALSE(w.lv->OwnerData());
    SortRows rows(w);
    EXPECT_EQ(w.lv->Items().Count(), 4);
    EXPECT_EQ(w.Text(0, 1), FormatThousands(1024));
    w.list->ColumnClick(ecModified);
    Pump();
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"d.TXT", "b.txt", "A.doc", "c.bin"}));
    w.list->ColumnClick(ecModified);
    Pump();
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"c.bin", "A.doc", "b.txt", "d.TXT"}));
    w.lv->SetIsSelected(0, true);
    // After the descending sort, row 0 is dir\c.bin with 6,000,000,000 bytes.
    EXPECT_EQ(w.list->SelectedBytes(), 6000000000LL);
    EXPECT_EQ(w.list->SelectedNames(), (std::vector<std::string>{"dir\\c.bin"}));
}

// In plain mode the ratio sorts by its number: 0, 9, 10, 50 puts A.doc's 9% before b.txt's 10%,
// unlike the text order of the owner-data sort.
TEST(EntryList, PlainItemsSortTheRatioByItsNumber) {
    ListWindow w(false);
    SortRows rows(w);
    w.list->ColumnClick(ecRatio);
    Pump();
    EXPECT_EQ(rows.Names(), (std::vector<std::string>{"d.TXT", "A.doc", "b.txt", "c.bin"}));
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // ComparePlain reads the number before "%", including negative values, so "9%" < "10%" and
    // equal ratios give 0.
    for (Case c : {Case{"9%", "10%", -1}, {"-5%", "0%", -1}, {"100%", "99%", 1}, {"10%", "10%", 0}}) {
        TShellItem x, y;
        x.Ratio = c.a;
        y.Ratio = c.b;
        EXPECT_EQ(TEntryList::ComparePlain(ecRatio, x, y), c.order) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace bramble
