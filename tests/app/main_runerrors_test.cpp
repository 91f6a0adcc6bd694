// How a run tells what went wrong: one box however many entries fail, every
// failure on the Messages window and a count at the end, boxes in words that
// fit, and nothing started that the run did not write whole.
#include <set>

#include "app/widgets/linklabel.h"
#include "engine/core/helpers.h"
#include "support/zipbuild.h"
#include "main_window.h"

namespace bramble {
namespace {

// Each entry's data is "data of " plus its name, so every entry has distinct content; BadCrc and
// Method are set on the item unchanged for test::BuildZip to use.
test::ZItem Item(const std::string& Name, bool BadCrc = false, uint16_t Method = 0) {
    test::ZItem it;
    it.name = Name;
    it.data = "data of " + Name;
    it.badCrc = BadCrc;
    it.method = Method;
    return it;
}

// Rewrites Dir\Name on every call, so the first two cases below both write crc.zip from the same
// items and the second just replaces it with identical bytes.
std::string ZipFile(const std::string& Dir, const std::string& Name, const std::vector<test::ZItem>& Items) {
    test::WriteAll(Join(Dir, Name), test::BuildZip(Items));
    return Join(Dir, Name);
}

TEST_F(MainWindow, ARunShowsOneBoxHoweverManyEntriesFailAndCountsThem) {
    AnswerAll modals;
    TfrmMain* f = Make();
    const std::string dir = ScratchDir("main-runerr-many");
    std::vector<test::ZItem> items;
    // i runs from 100 to 219, giving 120 entries e100.txt to e219.txt, each one built with a bad
    // CRC.
    for (int i = 100; i < 220; ++i) items.push_back(Item("e" + std::to_string(i) + ".txt", true));
    const std::string out = AppendBackslash(Join(dir, "out"));
    // Reads the Messages window afresh on each call and counts the lines that contain Part, so it
    // sees only what the run just finished wrote.
    auto count = [&](const std::string& Part) {
        auto l = Lines();
        return std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.find(Part) != std::string::npos; });
    };
    struct Case {
        std::string archive;
        bool testing;
        const char* line;  // one per failed entry
        // Both overlap.zip cases use 0 because their number of failing lines is not fixed in
        // advance; the check below then accepts any count of 9 or more.
        int failed;        // 0: at least 9 (the overlapping entries)
    } cases[] = {{ZipFile(dir, "crc.zip", items), false, " ...Extract failed!", 120},
                 {ZipFile(dir, "crc.zip", items), true, " ...Failed", 120},
                 {Join(FixturesDir(), "ziphostile\\overlap.zip"), true, "Error#: 25248", 0},
                 {Join(FixturesDir(), "ziphostile\\overlap.zip"), false, "Error#: 25248", 0}};
    // The same form is reused for every case; clearing the message lines and Asked first keeps
    // each case's counts to its own run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + (c.testing ? " test" : " extract"));
        f->OpenArchive(c.archive);
        f->RichEdit1->Lines().Clear();
        modals.Asked.clear();
        if (c.testing)
            Choose(f->mnuTest);
        else
            f->ExtractFiles(out, "", "", 0, 1, true);
        // The per-entry lines set the number the summary must match; for the crc.zip test case
        // that is 120.
        const auto failed = count(c.line);
        if (c.failed) {
            EXPECT_EQ(failed, c.failed);
        } else {
            EXPECT_GE(failed, 9);
        }
        if (c.testing) {
            EXPECT_EQ(count(" ...Failed"), failed);
        }
        // The summary is built from the measured count, e.g. "120 entries failed.", and must
        // appear exactly once, so a summary whose number differs from the per-entry lines fails
        // here.
        EXPECT_EQ(count(std::to_string(failed) + " entries failed."), 1);
        // The first error's box, and at most one "Extract failed!".
        EXPECT_LE(modals.Asked.size(), c.testing || c.failed ? 1u : 2u) << ::testing::PrintToString(modals.Asked);
    }
}

// Only what says the archive's own bytes are wrong sends the user to fetch
// it again: every other id of the table is told in its own words.
TEST(MainErrorBox, OnlyTheArchivesOwnDataIsBlamedOnTheArchive) {
    // Only these ids get the fixed "download it again" box; every other id in the table must
    // produce the File / Error# / message-text form checked below.
    const std::set<int> archiveData = {
        kBadFileHeader, kBadBlock, kBadHuffmanCode, kInvalidCode, kInvalidCommentHeader, kNoBeginLine,
        kIncorrectBitCount, kIncompleteCodeSet, kCorruptInput, kCrcCheckFailed, kInvalidDecodeTree, kEofNotFound,
        kUnexpectedEof, kUnexpectedEol, kEolNotFound, kShortRead, kHeaderCrcError, kHeaderIdError,
        kUnexpectedLineBreak, kLineBeforeBegin, kSkippedIllegalChar, kBadLengths, kInconsistentLocalHeader,
        kHeaderNotFound, kNothingToDecode, kSeekError, kAmbiguousShannonFanoTree, kStackOverflow, kUnknownFileType};
    const std::string archive = "C:\\data\\a.zip", entry = "C:\\out\\readme.txt";
    int count = 0;
    // MessageIds reports the table's size through count; the ASSERT_GT stops an empty table from
    // letting the loop pass without checking anything.
    const int* ids = MessageIds(count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        const int id = ids[i];
        // When the file name is empty the box names the archive instead, e.g. "File   :
        // C:\data\a.zip\rError# : <id>\r" followed by the message text.
        for (const std::string& fn : {std::string(), archive, entry}) {
            const std::string box = ErrorBoxText(fn, archive, id);
            if (archiveData.count(id))
                EXPECT_EQ(box, "Not a valid archive file, if you downloaded it from the internet, try downloading it again.")
                    << id;
            else
                EXPECT_EQ(box, "File   : " + (fn.empty() ? archive : fn) + "\r" + "Error# : " + std::to_string(id) + "\r" +
                                   MessageText(id))
                    << id;
        }
    }
}

// The first box of a run by what failed; the password prompt names the entry.
TEST_F(MainWindow, AFailureThatIsNotTheArchivesIsToldInItsOwnWords) {
    AnswerAll modals;
    TfrmMain* f = Make();
    const std::string dir = ScratchDir("main-runerr-words");
    test::ZItem locked = Item("hello.txt");
    locked.password = "secret";
    const std::string plain = ZipFile(dir, "plain.zip", {Item("hello.txt")});
    // confirm is passed as ExtractFiles' fourth argument, answer is what every form shown during
    // the run returns, and prepare places something at the output file before the run.
    struct Case {
        std::string archive;
        int confirm, answer;
        void (*prepare)(const std::string& OutputFile);
        std::string box;  // the file it names + "\r" + code + words, or the whole box
    } cases[] = {
        // The prompt cancelled: no wrong password was given, none was found.
        {ZipFile(dir, "locked.zip", {locked}), 0, mrYes, nullptr, "OUT\rError# : 26522\rPassword failed"},
        {plain, 0, mrYes, [](const std::string& o) { CreateDirectoryA(o.c_str(), nullptr); },
         "OUT\rError# : 25235\rError opening file"},
        {plain, 1, mrCancel, [](const std::string& o) { test::WriteAll(o, "mine"); },
         plain + "\rError# : 25449\rUser canceled"},
        // A method Bramble does not decode is no fault of the archive.
        {ZipFile(dir, "method.zip", {Item("hello.txt", false, 99)}), 0, mrYes, nullptr,
         "OUT\rError# : 25326\rUnsupported compression method"},
    };
    // Each case gets its own out<i> folder, so a folder or file that one case prepared never meets
    // the next case's run.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string target = AppendBackslash(Join(dir, "out" + std::to_string(i)));
        CreateDirectoryA(target.c_str(), nullptr);
        // The folder left at hello.txt makes opening the output fail (25235); the "mine" file is
        // what meets the cancel answer in the third case.
        if (c.prepare) c.prepare(target + "hello.txt");
        f->OpenArchive(c.archive);
        modals.Asked.clear();
        // The lambda holds c by reference, which works because it is only called during this
        // iteration's ExtractFiles.
        modals.Drive = [&](TCustomForm*) { return c.answer; };
        // A run that ends by raising E_RAISE is caught here, so the box check below still runs for
        // it.
        try {
            f->ExtractFiles(target, "", "", c.confirm, 1, true);
        } catch (const E_RAISE&) {
        }
        std::string box = c.box;
        // "OUT" expands to the output path, e.g. "File   : <dir>\out1\hello.txt\rError# :
        // 25235\rError opening file".
        if (box.rfind("OUT", 0) == 0) box = "File   : " + target + "hello.txt" + box.substr(3);
        if (box.rfind("Z:", 0) == 0) box = "File   : " + box;
        // The first box after the questions.
        auto first = std::find_if(modals.Asked.begin(), modals.Asked.end(), [](const std::string& a) {
            return a.rfind("form: ", 0) != 0 && a != "Encrypted file...";
        });
        EXPECT_EQ(first == modals.Asked.end() ? "" : *first, box) << i;
    }
    // Prompts is never cleared between cases, so this checks that the whole loop asked for a
    // password exactly once, for the locked entry.
    EXPECT_EQ(modals.Prompts, std::vector<std::string>{"Enter password for hello.txt"});
}

TEST_F(MainWindow, OpenAndInstallStartOnlyWhatThisRunWroteWhole) {
    AnswerAll modals;
    std::vector<std::string> started;
    // The previous hook is put back at the end, so other tests still launch files through it.
    TShellExecuteFn saved = ShellExecuteHook;
    ShellExecuteHook = [&](HWND, const std::string&, const std::string& File, const std::string&, const std::string&,
                           int) { started.push_back(File); };
    TfrmMain* f = Make();
    const std::string dir = ScratchDir("main-runerr-start");
    f->OpenArchive(ZipFile(dir, "mixed.zip", {Item("good.txt"), Item("bad.txt", true), Item("old.txt"),
                                              Item("setup.exe", true)}));
    // Every question answers No, which leaves the older old.txt in place instead of overwriting
    // it.
    modals.Drive = [](TCustomForm*) { return mrNo; };  // keeps an older copy
    for (const char* entry : {"good.txt", "bad.txt", "old.txt", "setup.exe"}) {
        // A fresh temp folder for each entry, each holding an "older" old.txt, so only the old.txt
        // run meets an existing copy.
        f->TempFolder = AppendBackslash(ScratchDir(std::string("main-runerr-temp-") + entry));
        test::WriteAll(f->TempFolder + "old.txt", "older");
        for (int i = 0; i < f->Entries->Count(); ++i) f->ListView1->SetIsSelected(i, f->Entries->GetEntry(i)->Name == entry);
        started.clear();
        Choose(f->ListOpen1);  // setup.exe: Install, everything extracted
        // Only good.txt is written whole by this run: bad.txt and setup.exe fail their CRC and
        // old.txt keeps the earlier copy, so each of those three is logged as not started.
        const bool whole = std::string(entry) == "good.txt";
        EXPECT_EQ(started, whole ? std::vector<std::string>{f->TempFolder + entry} : std::vector<std::string>{});
        EXPECT_EQ(HasLine(f->TempFolder + entry + " was not started"), !whole) << entry;
    }
    ShellExecuteHook = saved;
}

TEST_F(MainWindow, TheReaderIsToldTheDiskTheChosenEntriesWereListedFrom) {
    AnswerAll modals;
    TfrmMain* f = Make();
    const std::string dir = ScratchDir("main-runerr-label");
    f->OpenArchive(ZipFile(dir, "labels.zip", {Item("a.txt"), Item("b.txt")}));
    struct Case {
        const char *a, *b;  // the labels the listing gave them
        int which;
        const char* expected;
    } cases[] = {{"DISK1", "DISK2", 0, "DISK1"}, {"", "DISK2", 0, "DISK2"}, {"", "", 0, ""}, {"DISK1", "DISK2", 1, ""}};
    for (const Case& c : cases) {
        // The list is rebuilt by hand so every entry carries the label given in the case;
        // UpdateCount runs once both entries are added.
        f->Entries->Clear();
        for (const char* name : {"a.txt", "b.txt"}) {
            TEntryInfo info;
            info.FileName = name;
            f->Entries->Add(info, 0, name[0] == 'a' ? c.a : c.b);
        }
        f->Entries->UpdateCount();
        f->ListView1->SelectAll();
        // A stale label is set before each run, so an expected "" shows the run replaced it rather
        // than kept it.
        f->UnZIP1->SetVolumeLabel("left from before");
        f->ExtractFiles(AppendBackslash(Join(dir, "out")), "", "", 0, c.which, true);
        EXPECT_EQ(f->UnZIP1->VolumeLabel(), c.expected) << c.a << c.b << c.which;
    }
}

}  // namespace
}  // namespace bramble
