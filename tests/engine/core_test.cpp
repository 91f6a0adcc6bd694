/*
 * Exercises the archive engine's shared component layer with GoogleTest: the message table,
 * archive-kind names and capabilities, attribute filters, defaults, the error and cancel model,
 * the process-wide running-component reference, block reads and writes with check values and
 * ciphers, file-spec matching, progress, volume naming, output-name conversion, output targets and
 * the header list. The Probe subclass exposes the protected kind, volume letter and memory input,
 * so the block hooks can be driven without an archive on disk. ErrorLog records each OnError call,
 * and RaisedCode turns a thrown E_RAISE into its id. Tests that start runs use the CoreRun
 * fixture, which clears the running component before and after each test so a failure cannot leave
 * it set. Windows-only parts compare the engine's answers with what the shell and the program's
 * string table give.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/compbase.h"
#include "engine/core/crc.h"
#include "engine/lister/dovex.h"
#include "engine/core/messages.h"
#include "engine/core/os.h"
#include "engine/core/zipcommon.h"
#include "engine/core/zipcrypt.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// A component whose kind and volume letter a test may set without an archive.
class Probe : public TZipCommon {
public:
    using TZipCommon::TZipCommon;
    // Writes the protected kind directly, with no detection from a file, so kind-dependent paths
    // such as the ciphers and volume numbering can be chosen per test.
    void SetKind(TArcType t) { arcType_ = t; }
    // Sets the letter that GetVolumeName builds extensions from; with RAR, letter 'r' and number 5
    // give ".r05".
    void SetLetter(char c) { volumeLetter_ = c; }
    // Only the string's pointer and size are kept, so the string must outlive every ReadHook call
    // that follows.
    void Feed(const std::string& bytes) {
        InputSource = isMemory;
        MemoryBlock = reinterpret_cast<const uint8_t*>(bytes.data());
        // MemoryLeft counts down as ReadHook consumes. A read that asks for more than remains gets
        // only the rest: nine digits come back as 4 and then 5.
        MemoryLeft = int64_t(bytes.size());
    }
    // Hands the block to the extract write hook with no stream, so the output goes wherever
    // OutputTarget and StreamB point. A crcKind of 0 folds no check value, and isData false marks
    // header bytes that the cipher leaves alone.
    int64_t Put(const std::string& bytes, int crcKind = 0, bool decrypt = false, bool isData = true) {
        return ExtractWriteHook(nullptr, isData, int64_t(bytes.size()), crcKind, decrypt,
                                reinterpret_cast<const uint8_t*>(bytes.data()));
    }
};

// Keeps every OnError call in order, so tests can check ids, names and volume ids, or that nothing
// was reported.
struct ErrorLog {
    struct Entry {
        std::string fn, msgEx, volumeID;
        int code;
    };
    std::vector<Entry> entries;
    // The handler captures this, so the log must stay at its address for as long as the component
    // may report.
    void Attach(TZipCommon& c) {
        c.OnError = [this](TObject*, const std::string& fn, const std::string& msgEx, const std::string& vol,
                           int code) { entries.push_back({fn, msgEx, vol, code}); };
    }
    // Only the ids, in report order, for comparing whole sequences such as the cancel case's 25449
    // followed by 25400.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Entry& e : entries) codes.push_back(e.code);
        return codes;
    }
};

// Runs f and returns the id carried by a thrown E_RAISE, or -1 when nothing is thrown. Every id in
// the message table is positive, so -1 cannot pass for one. Exceptions of other types pass through
// to the test.
template <typename F>
int RaisedCode(F&& f) {
    try {
        f();
    } catch (const E_RAISE& e) {
        return e.Code();
    }
    return -1;
}

// The folder separator differs between platforms, so converted names are compared only after every
// backslash has become a forward slash.
std::string Slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// The running-component reference is engine-wide: no test may leak it.
class CoreRun : public ::testing::Test {
protected:
    // The reference is process-wide, so it is cleared on both sides of each test. A test that
    // failed mid-run would otherwise leave a dangling component behind for the next one.
    void SetUp() override { SetRunningComponent(nullptr); }
    void TearDown() override { SetRunningComponent(nullptr); }
};
using CoreErrors = CoreRun;

// ---- tables ------------------------------------------------------------------

TEST(CoreMessages, TableHoldsExactlyTheKnownIdsWithTheirTexts) {
    // The ids are listed in ascending order, as MessageIds returns them. The vector comparison
    // below therefore checks order as well as membership, and the count of 93 catches any addition
    // or loss.
    const std::vector<int> expected = {
        25102, 25103, 25104, 25105, 25106, 25107, 25108, 25109, 25120, 25121, 25122, 25123, 25134, 25135,
        25136, 25137, 25138, 25139, 25150, 25151, 25152, 25153, 25154, 25155, 25156, 25157, 25158, 25159,
        25160, 25161, 25166, 25167, 25168, 25169, 25170, 25171, 25172, 25173, 25230, 25235, 25236, 25237,
        25238, 25239, 25240, 25241, 25242, 25243, 25245, 25246, 25247, 25248, 25249, 25250, 25253, 25255,
        25256, 25257, 25258, 25259, 25260, 25261, 25262, 25264, 25265, 25266, 25270, 25280, 25281, 25290, 25292,
        25293, 25298, 25299, 25324, 25326, 25327, 25328, 25350, 25400, 25402, 25449, 25901, 25902, 25903,
        25904, 25905, 25906, 26517, 26522, 26800, 26859, 26899};
    int count = 0;
    const int* ids = MessageIds(count);
    ASSERT_EQ(count, 93);
    EXPECT_EQ(std::vector<int>(ids, ids + count), expected);
    // Every known id must have some text; only the selected ones below are checked word for word.
    for (int id : expected) EXPECT_FALSE(MessageText(id).empty()) << id;

    // Texts the application shows verbatim, misspellings and all.
    const std::pair<int, const char*> texts[] = {
        {25102, "File is read-only"}, {25136, "Error writing to file"},
        {25154, "Disks contains neither label nor serial numbers to compare"},
        {25158, "Invalid directory... defaulting to current"}, {25160, "is not accessible."},
        {25240, "Line found before 'BEGIN'"}, {25243, "Invalid file name"},
        {25248, "Inconsistant local header"}, {25250, "Maximum volumes 999"},
        {25281, "Open paran, but no close paran"}, {25400, "User Aborted"}, {25449, "User canceled"},
        {26859, "Nothing to do"}, {26899, "Directory does not exist... Create?"}};
    for (auto [id, text] : texts) EXPECT_EQ(MessageText(id), text) << id;

    // Ids just below, between and just above the known ones, as well as impossible ones, all give
    // the empty string rather than a placeholder.
    for (int unknown : {0, -1, 25101, 25110, 25244, 26900, 99999}) EXPECT_EQ(MessageText(unknown), "") << unknown;

    // E_RAISE takes its message from the table by id, so what() reads the same text MessageText
    // gives for 25248.
    E_RAISE e(25248);
    EXPECT_EQ(e.Code(), 25248);
    EXPECT_STREQ(e.what(), "Inconsistant local header");
    const Exception& base = e;  // callers catch the class library's base
    EXPECT_STREQ(base.what(), "Inconsistant local header");
}

#ifdef _WIN32
// On Windows the texts are the program's string table, made from the
// engine's table by the build: every id is there with its text, and that
// is the text the engine gives. (Without the resource in the program the
// table is empty and every text with it.)
TEST(CoreMessages, TextsAreTheProgramsStringTable) {
    int count = 0;
    const int* ids = MessageIds(count);
    ASSERT_EQ(count, 93);
    // A null module name gives the running executable, which is where the build places the string
    // table.
    const HMODULE program = GetModuleHandleA(nullptr);
    for (int i = 0; i < count; ++i) {
        char text[512];
        // LoadStringA returns the length without the terminator, or 0 when the id has no string,
        // so n sizes the compared text exactly.
        const int n = LoadStringA(program, static_cast<UINT>(ids[i]), text, sizeof text);
        ASSERT_GT(n, 0) << ids[i] << " is not in the program's string table";
        EXPECT_EQ(MessageText(ids[i]), std::string(text, static_cast<size_t>(n))) << ids[i];
    }
    // Nothing else: the ids between and around the engine's have no string,
    // and the table says so, so that a module carrying no table (or an
    // older one) gives the compiled texts rather than blank ones.
    for (int unknown : {25101, 25110, 25244, 26900}) {
        char text[8];
        // Eight bytes are enough here because only a result of 0 is expected.
        EXPECT_EQ(LoadStringA(program, static_cast<UINT>(unknown), text, sizeof text), 0) << unknown;
        std::string got = "unchanged";
        // StringTableText answers false for an id the table lacks; that result is what sends the
        // engine to its compiled text.
        EXPECT_FALSE(os::StringTableText(static_cast<unsigned>(unknown), got)) << unknown;
    }
}
#endif

// The shell's icon and type name for a file name, asked by the name alone
// (the file need not exist); the icon is by default the current entry's.
TEST(CoreShell, IconIndexAndTypeNameAreAskedByTheNameAlone) {
    // The lister's argument-free GetFileIconIndex uses its current entry's name. The file is never
    // created, so the answer can come only from the name.
    TDovex d;
    d.EntryInfo.FileName = "folder\\never-there.txt";
#ifdef _WIN32
    // The extension alone decides the index: another folder, a drive and upper case below all give
    // this same value.
    const int txt = TZipCommon::GetFileIconIndex("other.txt");
    EXPECT_GE(txt, 0);
    EXPECT_EQ(d.GetFileIconIndex(), txt);
    EXPECT_EQ(TZipCommon::GetFileIconIndex("C:\\nowhere\\X.TXT"), txt);
    // As the shell answers with no attributes at all.
    for (const char* name : {"a.txt", "b.zip", "c.exe", "noext", "d.unknowntype"}) {
        SCOPED_TRACE(name);
        SHFILEINFOA sfi{};
        // SHGFI_USEFILEATTRIBUTES with attributes 0 makes the shell answer from the name without
        // touching the disk. The engine must ask the same way for its results to match.
        ASSERT_NE(SHGetFileInfoA(name, 0, &sfi, sizeof sfi, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES), 0u);
        EXPECT_EQ(TZipCommon::GetFileTypeName(name), sfi.szTypeName);
        sfi = {};
        ASSERT_NE(SHGetFileInfoA(name, 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES), 0u);
        EXPECT_EQ(TZipCommon::GetFileIconIndex(name), sfi.iIcon);
    }
    // A folder in the name changes nothing.
    EXPECT_EQ(TZipCommon::GetFileTypeName("folder\\y.txt"), TZipCommon::GetFileTypeName("x.txt"));
    // Guards against both sides of the folder comparison being empty, which would let that
    // equality pass vacuously.
    EXPECT_FALSE(TZipCommon::GetFileTypeName("a.txt").empty());
#else
    // No shell: no icon and no type name.
    EXPECT_EQ(d.GetFileIconIndex(), -1);
    EXPECT_EQ(TZipCommon::GetFileIconIndex("other.txt"), -1);
    EXPECT_EQ(TZipCommon::GetFileTypeName("x.txt"), "");
#endif
    // An empty name has no extension, so every platform gives -1 and an empty type name.
    EXPECT_EQ(TZipCommon::GetFileIconIndex(""), -1);
    EXPECT_EQ(TZipCommon::GetFileTypeName(""), "");
}

// ArcTypeName pads each name to ten characters, and one name carries a tab inside that width.
// ArcExtIndex matches a whole extension, dot included and case ignored, and returns its position
// in the extension list. Partial, longer, compound and dotless strings all give -1.
TEST(CoreKinds, NamesArePaddedAndExtensionsMatchWhateverTheCase) {
    for (int i = 0; i < kArcTypeCount; ++i) EXPECT_EQ(ArcTypeName(TArcType(i)).size(), 10u) << i;
    EXPECT_EQ(ArcTypeName(atNA), "Not avail.");
    EXPECT_EQ(ArcTypeName(atUnknown), "Unknown   ");
    EXPECT_EQ(ArcTypeName(atBhExe), "BH  SFX   ");
    EXPECT_EQ(ArcTypeName(atJarExe), "JJar SFX  ");
    EXPECT_EQ(ArcTypeName(atMsGZ), "MsGZ     \t");
    EXPECT_EQ(ArcTypeName(atZipMV), "Zip MVol  ");
    EXPECT_EQ(ArcTypeName(atZoo), "ZOO       ");
    // An out-of-range kind gives an empty name rather than an entry from outside the table.
    EXPECT_EQ(ArcTypeName(TArcType(32)), "");
    Probe p;
    // GetArcTypeName reads the component's own kind through the same padded table.
    p.SetKind(atRarExe);
    EXPECT_EQ(p.GetArcTypeName(), "RAR SFX   ");

    EXPECT_EQ(TZipCommon::ArcExtIndex(".UUE"), 0);
    EXPECT_EQ(TZipCommon::ArcExtIndex(".Zip"), 6);
    EXPECT_EQ(TZipCommon::ArcExtIndex(".z"), 4);
    EXPECT_EQ(TZipCommon::ArcExtIndex(".Pk3"), 19);
    for (const char* miss : {"", ".", "zip", ".zi", ".zipx", ".tar.gz", "ZIP."})
        EXPECT_EQ(TZipCommon::ArcExtIndex(miss), -1) << miss;
}

// Each capability set is spelled out and compared kind by kind, so adding a kind or changing a
// capability fails here until the sets are updated.
TEST(CoreKinds, CapabilitySetsHoldExactlyTheirMembers) {
    const std::set<int> invalid = {atNA, atUnsupported, atFileOpenErr, atUnknown};
    const std::set<int> extract = {atACE, atAceExe, atArc, atArcExe, atArj, atArjExe, atBh, atBhExe,
                                   atCab, atGZip, atJar, atJarExe, atLha, atLhaExe, atLzh, atLzhExe,
                                   atRar, atRarExe, atTar, atUue, atZip, atZipExe, atZipMV, atZoo};
    const std::set<int> compress = {atBh, atCab, atGZip, atJar, atLha, atLzh, atTar, atZip, atUue};
    const std::set<int> encrypt = {atBh, atBhExe, atJar, atJarExe, atZip, atZipExe};
    for (int i = 0; i < kArcTypeCount; ++i) {
        TArcType t = TArcType(i);
        EXPECT_EQ(IsValidArcType(t), !invalid.count(i)) << i;
        EXPECT_EQ(CanExtractArcType(t), extract.count(i) == 1) << i;
        EXPECT_EQ(CanCompressArcType(t), compress.count(i) == 1) << i;
        EXPECT_EQ(CanEncryptArcType(t), encrypt.count(i) == 1) << i;
        // Testing follows extraction except for CAB and UUE, which can be extracted but not
        // tested.
        EXPECT_EQ(CanTestArcType(t), extract.count(i) == 1 && t != atCab && t != atUue) << i;
    }
    // Listed but never extracted.
    for (TArcType t : {atHa, atMsGZ, atPak, atPakExe}) EXPECT_FALSE(CanExtractArcType(t)) << int(t);
    EXPECT_TRUE(CanCompressArcType(atUue));
    EXPECT_FALSE(CanTestArcType(atUue));
    EXPECT_TRUE(CanExtractArcType(atCab));
    EXPECT_FALSE(CanTestArcType(atCab));
    // Values beyond the enumeration must answer false to every capability question.
    for (int i : {32, 40, 63, 64, 200, 255}) {
        TArcType t = TArcType(i);
        EXPECT_FALSE(CanExtractArcType(t) || CanCompressArcType(t) || CanEncryptArcType(t) || CanTestArcType(t))
            << i;
    }
}

// ---- properties and defaults ---------------------------------------------------

TEST(CoreFileAttr, FlagsAndMaskKeepEachOtherInStep) {
    // A new filter has every flag set and counts as any file. The mask 63 (0x3F) is all six
    // attribute bits together.
    TdvxFileAttr a;
    EXPECT_TRUE(a.ftAnyFile());
    EXPECT_TRUE(a.ftZeroAttr());
    EXPECT_EQ(a.ftFileAttr(), 63);

    // Clearing hidden takes the mask from 63 to 61, so hidden is the bit worth 2, and the filter
    // stops being any file.
    a.SetftHidden(false);
    EXPECT_FALSE(a.ftAnyFile());
    EXPECT_EQ(a.ftFileAttr(), 61);
    EXPECT_TRUE(a.ftArchive());
    a.SetftHidden(true);
    EXPECT_TRUE(a.ftAnyFile());
    EXPECT_EQ(a.ftFileAttr(), 63);

    // 0x21 sets only archive and read-only; a mask that names particular bits is never any file.
    a.SetftFileAttr(0x21);
    EXPECT_FALSE(a.ftAnyFile());
    EXPECT_EQ(a.ftFileAttr(), 0x21);
    EXPECT_TRUE(a.ftArchive() && a.ftReadOnly());
    EXPECT_FALSE(a.ftHidden() || a.ftSysFile() || a.ftDirectory() || a.ftVolumeID());

    // Setting 0, the full 0x3F, or values with bits above 0x3F (0x7F, 0x80, 0x81) falls back to
    // any file with mask 63. This holds even straight after a narrow mask of 0x01.
    for (int any : {0, 0x3F, 0x7F, 0x80, 0x81}) {
        a.SetftFileAttr(0x01);
        a.SetftFileAttr(any);
        EXPECT_TRUE(a.ftAnyFile()) << any;
        EXPECT_EQ(a.ftFileAttr(), 63) << any;
    }

    // Clearing the last of the flags turns the filter back into "any file".
    a.SetftFileAttr(0x01);
    // Matching files with no attributes is a flag kept apart from the mask, so clearing it alone
    // leaves read-only set and the filter narrow.
    a.SetftZeroAttr(false);
    EXPECT_FALSE(a.ftAnyFile());
    // No flag is left now; rather than match nothing, the filter returns to any file with the full
    // mask.
    a.SetftReadOnly(false);
    EXPECT_TRUE(a.ftAnyFile());
    EXPECT_EQ(a.ftFileAttr(), 63);

    // The compressed flag cannot be cleared and the temporary flag cannot be set; both setters
    // leave their flags as they were.
    a.SetftCompressed(false);
    a.SetftTemporary(true);
    EXPECT_TRUE(a.ftCompressed());
    EXPECT_FALSE(a.ftTemporary());

    TdvxFileAttr b;
    b.SetftFileAttr(0x24);
    // Assign copies the mask, so 0x24 yields archive plus system file.
    a.Assign(b);
    EXPECT_EQ(a.ftFileAttr(), 0x24);
    EXPECT_TRUE(a.ftSysFile());
}

TEST(CoreDefaults, ComponentsStartWithThePublishedDefaults) {
    // The lister's defaults differ from those of a bare TZipCommon, whose comment buffer size
    // starts at 0.
    TDovex lister;
    EXPECT_EQ(lister.ZipCmntBufSize(), 32000);
    EXPECT_EQ(lister.PasswordAttempts(), 3);
    EXPECT_TRUE(lister.UseStoredDirs());
    EXPECT_TRUE(lister.ConfirmOverwrites());
    EXPECT_EQ(lister.DateAttribute(), daFileDate);
    EXPECT_EQ(lister.DeleteOptions(), doAllowUndo);
    EXPECT_EQ(lister.OverwriteMode(), omOverwrite);
    EXPECT_EQ(TZipCommon().ZipCmntBufSize(), 0);
    // The setter clamps to 2000..32767: 40000 is stored as 32767, 100 as 2000, and 5000 stays as
    // it is.
    for (auto [set, stored] : {std::pair{40000, 32767}, {100, 2000}, {5000, 5000}}) {
        lister.SetZipCmntBufSize(set);
        EXPECT_EQ(lister.ZipCmntBufSize(), stored) << set;
    }

    TCompBase writer;
    EXPECT_EQ(writer.DeflateType(), dtDeflateN);
    EXPECT_EQ(writer.DeflateLevel(), 7);
    EXPECT_EQ(writer.Switch(), swAdd);
    EXPECT_EQ(writer.StoredDirNames(), sdRelative);
    EXPECT_TRUE(writer.StoreAlreadyCompressedFiles());
    EXPECT_TRUE(writer.VerifyBeforeDelete());
    // Choosing a deflate type also sets its level (1, 2, 7 or 9), so type and level never
    // disagree.
    const std::pair<TDeflateType, int> levels[] = {
        {dtDeflateS, 1}, {dtDeflateF, 2}, {dtDeflateN, 7}, {dtDeflateX, 9}};
    for (auto [type, level] : levels) {
        writer.SetDeflateType(type);
        EXPECT_EQ(writer.DeflateType(), type);
        EXPECT_EQ(writer.DeflateLevel(), level);
    }
}

// ---- the error model -------------------------------------------------------------

TEST_F(CoreErrors, RaiseFiresOnErrorOnceThenThrowsAndReportOnlyFires) {
    // RaiseError fires OnError once with all four arguments and then throws E_RAISE carrying the
    // same id; ReportError fires without throwing.
    TZipCommon c;
    ErrorLog log;
    log.Attach(c);
    int code = RaisedCode([&] { c.RaiseError("a.zip", "extra", "3", 25108); });
    EXPECT_EQ(code, 25108);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].fn, "a.zip");
    EXPECT_EQ(log.entries[0].msgEx, "extra");
    EXPECT_EQ(log.entries[0].volumeID, "3");
    EXPECT_EQ(log.entries[0].code, 25108);

    EXPECT_NO_THROW(c.ReportError("b.txt", "", "0", 25151));
    EXPECT_EQ(log.Codes(), (std::vector<int>{25108, 25151}));

    // Unassigned: reports vanish, raises still end the run.
    TZipCommon quiet;
    // With no handler assigned, a report is simply dropped.
    EXPECT_NO_THROW(quiet.ReportError("b.txt", "", "0", 25151));
    EXPECT_EQ(RaisedCode([&] { quiet.RaiseError("a.zip", "", "0", 25236); }), 25236);
}

TEST_F(CoreErrors, CancelReportsOnceAndTurnsTheNextRaiseIntoUserAborted) {
    // The archive is never created; only its name is used, and that name appears in the cancel
    // report.
    std::string archive = Join(ScratchDir("core-cancel"), "gone.zip");
    TZipCommon c;
    c.SetArchiveFile(archive);
    ErrorLog log;
    log.Attach(c);

    // The scope makes c the running component while cancel is set.
    TRunScope run(c);
    // Setting cancel fires OnError once with 25449 ("User canceled"), naming the archive file and
    // giving no extra text.
    c.SetCancel(true);
    EXPECT_TRUE(c.Cancel());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].code, 25449);
    EXPECT_EQ(log.entries[0].fn, c.ArchiveFile());
    EXPECT_EQ(log.entries[0].msgEx, "");

    // Whatever the failure, a cancelled run ends as "User Aborted".
    EXPECT_EQ(RaisedCode([&] { c.RaiseError("x", "", "0", 25236); }), 25400);
    // The raise still reaches OnError, but under 25400 instead of the 25236 that was passed in.
    EXPECT_EQ(log.Codes(), (std::vector<int>{25449, 25400}));

    // Reports of a cancelled run keep their own id.
    c.ReportError("x", "", "0", 25151);
    EXPECT_EQ(log.entries.back().code, 25151);

    // Clearing cancel reports nothing, so the log stays at three entries.
    c.SetCancel(false);
    EXPECT_EQ(log.entries.size(), 3u);
    // Without a handler or a run, setting cancel still takes effect and does not throw.
    TZipCommon silent;
    EXPECT_NO_THROW(silent.SetCancel(true));
    EXPECT_TRUE(silent.Cancel());
}

TEST_F(CoreRun, RunScopeFiresEventsInOrderAndHoldsTheReferenceOnlyDuringTheRun) {
    TZipCommon c;
    std::vector<std::string> events;
    // OnActivate already sees c as the running component, so handlers may use the reference.
    c.OnActivate = [&](TObject* s) {
        EXPECT_EQ(s, &c);
        EXPECT_EQ(RunningComponent(), &c);
        events.push_back("activate");
    };
    c.OnDeactivate = [&](TObject*) { events.push_back("deactivate"); };
    c.OnElapsedTime = [&](TObject*, float t) {
        EXPECT_GE(t, 0.0f);
        events.push_back("elapsed");
    };
    // Cancel is set quietly, without a report, to show that entering a run clears it.
    c.SetCancelQuietly(true);
    {
        TRunScope run(c);
        EXPECT_FALSE(c.Cancel());  // a run starts uncancelled
        EXPECT_EQ(RunningComponent(), &c);
        events.push_back("body");
    }
    // Deactivate comes before the elapsed-time event, and both follow the body once the scope
    // ends.
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "body", "deactivate", "elapsed"}));
    EXPECT_EQ(RunningComponent(), nullptr);

    events.clear();
    // An exception leaving the scope still runs the destructor, which fires deactivate and elapsed
    // and drops the reference.
    try {
        TRunScope run(c);
        throw E_RAISE(25108);
    } catch (const E_RAISE&) {
    }
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "deactivate", "elapsed"}));
    EXPECT_EQ(RunningComponent(), nullptr);
}

TEST_F(CoreRun, SecondRunIsRefusedUnlessHandedOver) {
    TZipCommon first, second;
    bool secondActivated = false;
    second.OnActivate = [&](TObject*) { secondActivated = true; };
    TRunScope run(first);

    // While first is running, a plain scope for second throws 26859 ("Nothing to do") before
    // second's OnActivate can fire.
    EXPECT_EQ(RaisedCode([&] { TRunScope other(second); }), 26859);
    EXPECT_FALSE(secondActivated);
    EXPECT_EQ(RunningComponent(), &first);

    {
        // Passing the running component as the second argument hands the run over. When this scope
        // ends, the reference returns to first instead of becoming null, so first's run goes on.
        TRunScope handed(second, &first);
        EXPECT_TRUE(secondActivated);
        EXPECT_EQ(RunningComponent(), &second);
    }
    EXPECT_EQ(RunningComponent(), &first);
}

TEST_F(CoreRun, FreeingTheRunningComponentOrClearingItsArchiveDropsTheReference) {
    // Allocated on the heap so that it can be freed while it is still the running component.
    auto* doomed = new TZipCommon;
    TZipCommon other;
    SetRunningComponent(doomed);
    { TZipCommon bystander; }
    EXPECT_EQ(RunningComponent(), doomed);
    delete doomed;
    EXPECT_EQ(RunningComponent(), nullptr);

    SetRunningComponent(&other);
    // Clearing the archive name also drops the reference and resets the kind to atNA.
    other.SetArchiveFile("");
    EXPECT_EQ(RunningComponent(), nullptr);
    EXPECT_EQ(other.ArcType(), atNA);
    EXPECT_EQ(other.ArchiveFile(), "");
}

TEST(CoreSwapGuard, RestoresTheEventAlsoWhenAnExceptionPasses) {
    TZipCommon c;
    int original = 0, replacement = 0;
    c.OnActivate = [&](TObject*) { ++original; };
    try {
        // TSwapGuard installs the replacement for its lifetime and puts the original back on
        // destruction, stack unwinding included.
        TSwapGuard<TNotifyEvent> guard(c.OnActivate, [&](TObject*) { ++replacement; });
        c.OnActivate(&c);
        throw E_RAISE(25108);
    } catch (const E_RAISE&) {
    }
    c.OnActivate(&c);
    // One call each: the call inside the guard went to the replacement, and the call after it went
    // to the restored original.
    EXPECT_EQ(replacement, 1);
    EXPECT_EQ(original, 1);
}

// ---- block input and output ----------------------------------------------------

std::string Text(const TMemoryStream& s) { return std::string(s.Data().begin(), s.Data().end()); }

// The register starts at all ones and is returned without the final inversion, the same form Crc
// has after folding from 0xFFFFFFFF, so the two compare directly.
uint32_t Crc32Of(const std::string& s) {
    uint32_t r = 0xFFFFFFFF;
    Crc32Block(s.data(), s.size(), r);
    return r;
}

TEST(CoreTextMode, LoneLineFeedsBecomePairsAcrossBlocksAndCheckCoversTheInput) {
    Probe c;
    TMemoryStream out;
    // With the caller-stream target, writes go to StreamB, which the caller owns and must keep
    // alive through every Put.
    c.OutputTarget = otCallerStream;
    c.StreamB = &out;
    c.TextMode = true;
    // OpenOutput must come before Put; it also resets the text-mode state.
    ASSERT_TRUE(c.OpenOutput("entry.txt", nullptr));
    c.Crc = 0xFFFFFFFF;
    // block1 ends in a CR and block2 starts with an LF, so the pair spans the boundary and must
    // not gain a second CR. A lone CR, as in "d\re", stays as it is; only lone LFs gain a CR.
    const std::string block1 = "a\nb\r\nc\r", block2 = "\nd\re\n";
    EXPECT_EQ(c.Put(block1, 32), int64_t(block1.size()));  // the caller's count, not the bytes written
    c.Put(block2, 32);
    // Traced: "a\n" becomes "a\r\n", "b\r\n" is kept, "c\r" plus "\n" stays a single pair, "d\re"
    // is unchanged, and "e\n" becomes "e\r\n".
    EXPECT_EQ(Text(out), "a\r\nb\r\nc\r\nd\re\r\n");
    // The check value covers the bytes as given, before any line ends are widened.
    EXPECT_EQ(c.Crc, Crc32Of(block1 + block2));

    // A new output forgets the CR that ended the previous one.
    out.Clear();
    c.Put("x\r");
    // Opening again forgets the pending CR, so the next LF counts as lone and gains its own CR,
    // giving "x\r\r\n".
    ASSERT_TRUE(c.OpenOutput("next.txt", nullptr));
    c.Put("\n");
    EXPECT_EQ(Text(out), "x\r\r\n");
}

// A stream that writes one byte fewer than asked, or none when asked for zero, so that every write
// comes up short.
class ShortStream : public TMemoryStream {
public:
    int64_t Write(const void* buffer, int64_t count) override {
        return TMemoryStream::Write(buffer, count > 0 ? count - 1 : 0);
    }
};

TEST(CoreTextMode, ShortWriteRaisesWithoutOnError) {
    for (bool text : {false, true}) {
        Probe c;
        ShortStream out;
        ErrorLog log;
        log.Attach(c);
        c.OutputTarget = otCallerStream;
        c.StreamB = &out;
        c.TextMode = text;
        // Any shortfall, with or without text-mode widening, throws 25136 ("Error writing to
        // file") directly, and OnError is not called.
        EXPECT_EQ(RaisedCode([&] { c.Put("abc\n"); }), 25136) << text;
        EXPECT_TRUE(log.entries.empty());
    }
}

TEST(CoreReadBlock, MemoryInputFoldsStandardCheckValues) {
    const std::string digits = "123456789";
    Probe c;
    c.Feed(digits);
    c.Crc = 0xFFFFFFFF;
    uint8_t buf[16] = {};
    // A zero count reads nothing and leaves Crc as it was.
    EXPECT_EQ(c.ReadHook(nullptr, 0, 32, false, buf), 0);
    EXPECT_EQ(c.ReadHook(nullptr, 4, 32, false, buf), 4);
    EXPECT_EQ(c.ReadHook(nullptr, 16, 32, false, buf + 4), 5);  // only what is left
    // Once the input is used up, reads return 0.
    EXPECT_EQ(c.ReadHook(nullptr, 16, 32, false, buf), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 9), digits);
    // Crc holds the register without its final inversion; inverting it gives the standard 32-bit
    // CRC check value for these nine digits.
    EXPECT_EQ(~c.Crc, 0xCBF43926u);

    c.Feed(digits);
    // Kind 16 folds a 16-bit check value, here starting from 0.
    c.Crc = 0;
    EXPECT_EQ(c.ReadHook(nullptr, 9, 16, false, buf), 9);
    EXPECT_EQ(c.Crc, 0xBB3Du);

    c.Feed(digits);
    c.Crc = 0x1234;
    c.ReadHook(nullptr, 9, 0, false, buf);  // no check value for other kinds
    EXPECT_EQ(c.Crc, 0x1234u);
}

TEST(CoreReadBlock, ZipKindsDecryptOnReadAndOnExtractWrite) {
    const std::string plain = "The quick brown fox jumps over the lazy dog";
    std::string cipher = plain;
    // The key state is global and advances with every byte. It is set from the password before
    // encrypting, and again before each decrypting pass.
    ZipInitKeys("secret");
    ZipEncryptBuffer(reinterpret_cast<uint8_t*>(cipher.data()), cipher.size());
    ASSERT_NE(cipher, plain);

    Probe c;
    c.SetKind(atZip);
    c.Feed(cipher);
    c.Crc = 0xFFFFFFFF;
    std::string got(plain.size(), '\0');
    ZipInitKeys("secret");
    // The reads of 10 bytes and then the remaining 33 carry the key stream across the block
    // boundary, and each block is decrypted in place.
    c.ReadHook(nullptr, 10, 32, true, reinterpret_cast<uint8_t*>(got.data()));
    c.ReadHook(nullptr, 100, 32, true, reinterpret_cast<uint8_t*>(got.data()) + 10);
    EXPECT_EQ(got, plain);
    EXPECT_EQ(c.Crc, Crc32Of(plain));  // over the plain bytes

    // The self-extracting JAR decrypts on the way out; the caller's buffer
    // (a codec's window) is left as it was.
    TMemoryStream out;
    c.SetKind(atJarExe);
    c.OutputTarget = otCallerStream;
    c.StreamB = &out;
    std::string window = cipher;
    ZipInitKeys("secret");
    // With isData true, a JAR SFX decrypts a copy on its way to the stream, so the codec's buffer
    // keeps its ciphertext.
    c.Put(window, 0, true, true);
    EXPECT_EQ(Text(out), plain);
    EXPECT_EQ(window, cipher);

    out.Clear();
    // The keys are not reset first because header blocks are not decrypted.
    c.Put(window, 0, true, false);  // headers pass as they are
    EXPECT_EQ(Text(out), cipher);
}

TEST(CoreReadBlock, ArjGarblingXorsWithThePasswordCyclically) {
    Probe c;
    c.SetKind(atArj);
    uint8_t data[5] = {1, 2, 3, 4, 5};
    // An ARJ component with no password set leaves the block unchanged.
    c.DecryptBlock(data, 5);  // no password: nothing to undo
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "\1\2\3\4\5");

    c.SetPassword("ab");
    uint8_t zeros[5] = {};
    // XOR with the password over zeros yields the password bytes themselves, repeated: "ab" over
    // five bytes gives "ababa".
    c.DecryptBlock(zeros, 3);
    c.DecryptBlock(zeros + 3, 2);  // the position runs on across blocks
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zeros), 5), "ababa");

    c.SetKind(atLha);  // a kind without a cipher
    // The same call on a kind without a cipher returns the block untouched, even though a password
    // is set.
    c.DecryptBlock(data, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "\1\2\3\4\5");
}

// ---- specs, progress, volumes -------------------------------------------------

TEST(CoreFileSpec, MatchingTakesIncludesThenRefusesExcludes) {
    TZipCommon c;
    EXPECT_FALSE(c.MatchesFileSpec("a.txt", true));  // empty FileSpec takes nothing
    // A name is taken when any include matches it and no exclude does.
    c.SetFileSpec({"*.*"});
    c.SetExcludeSpec({"*.tmp"});
    EXPECT_TRUE(c.MatchesFileSpec("a.txt", true));
    EXPECT_TRUE(c.MatchesFileSpec("dir\\readme", true));
    EXPECT_FALSE(c.MatchesFileSpec("b.tmp", true));
    EXPECT_FALSE(c.MatchesFileSpec("dir\\", true));  // a folder's name
    // No file name, yet an entry: only the masks that take everything take
    // it (to fail where it would be written, not to vanish).
    for (const char* unnamed : {"", "abc:", "C:", "dir\\con:"}) {
        EXPECT_TRUE(c.MatchesFileSpec(unnamed, true)) << unnamed;
        EXPECT_TRUE(c.MatchesFileSpec(unnamed, false)) << unnamed;
    }
    // Once no mask in the list takes everything, unnamed entries are refused.
    c.SetFileSpec({"*.txt", "abc"});
    EXPECT_FALSE(c.MatchesFileSpec("", true));
    EXPECT_FALSE(c.MatchesFileSpec("abc:", false));
    c.SetFileSpec({"*.*"});
    // An exclude of *.* refuses every name, including names with no extension.
    c.SetExcludeSpec({"*.*"});
    EXPECT_FALSE(c.MatchesFileSpec("a.txt", true));
    EXPECT_FALSE(c.MatchesFileSpec("noext", true));

    // SetFileSpec keeps only each spec's file part. Folders and drive letters are removed, and
    // specs that are empty or end in a separator are dropped.
    std::vector<std::string> specs = {"dir/sub/*.txt", "", "c:a.doc", "x\\"};
    c.SetFileSpec(specs);
    EXPECT_EQ(c.FileSpec(), (std::vector<std::string>{"*.txt", "a.doc"}));
    c.ExcludeSpec().clear();
    // Only the file part of the name is compared, case ignored. "*.txt" misses "note.txt.bak"
    // because that name's extension is "bak".
    EXPECT_TRUE(c.MatchesFileSpec("other\\note.TXT", true));
    EXPECT_FALSE(c.MatchesFileSpec("note.txt.bak", true));
}

TEST(CoreFileSpec, MoreToFindWhileWildcardsOrUnfoundEntriesRemain) {
    TZipCommon c;
    EXPECT_FALSE(c.MoreToFind(0));
    c.SetFileSpec({"a.txt"});
    EXPECT_FALSE(c.MoreToFind(0));
    c.SetFileSpec({"*.txt"});
    // A wildcard spec can still match more, so the search goes on whatever the count.
    EXPECT_TRUE(c.MoreToFind(5));
    c.SetFileSpec({"a.txt", "b.txt"});
    EXPECT_TRUE(c.MoreToFind(1));
    // With two literal names, a count of two ends the search.
    EXPECT_FALSE(c.MoreToFind(2));
}

TEST(CoreProgress, PercentagesAreCappedAndReachOnProgress) {
    TZipCommon c;
    std::vector<std::pair<int, int>> seen;
    c.OnProgress = [&](TObject*, uint8_t byFile, uint8_t byArchive) { seen.emplace_back(byFile, byArchive); };
    // The by-file share is the first value over the second, rounded: 50 of 200 gives 25, and 2 of
    // 3 gives 67 rather than 66.
    c.DoProgress(50, 200, 1000);
    // Shares over 100 are capped at 100, and a zero total gives 0 rather than a division by zero.
    c.DoProgress(300, 200, 100);
    c.DoProgress(5, 0, 0);
    c.DoProgress(2, 3, 3);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(25, 85));
    EXPECT_EQ(seen[1], std::make_pair(100, 100));
    EXPECT_EQ(seen[2], std::make_pair(0, 0));
    EXPECT_EQ(seen[3], std::make_pair(67, 67));
    // ProgressByFile keeps the last by-file share that was sent.
    EXPECT_EQ(c.ProgressByFile(), 67);
}

TEST(CoreRatio, CompressionRatioInPercent) {
    // The ratio is the percent saved. A real saving never shows as 0 or 100: 99999 of 100000 gives
    // 1, and 150 of 300000 gives 99.
    EXPECT_EQ(TZipCommon::CalcRatio(50, 100), 50);
    EXPECT_EQ(TZipCommon::CalcRatio(99999, 100000), 1);
    EXPECT_EQ(TZipCommon::CalcRatio(100000, 1000000), 90);
    EXPECT_EQ(TZipCommon::CalcRatio(150, 300000), 99);
    // Growth, equal sizes and any zero size all give 0.
    for (auto [p, u] : {std::pair<int64_t, int64_t>{100, 100}, {200, 100}, {0, 100}, {50, 0}, {0, 0}})
        EXPECT_EQ(TZipCommon::CalcRatio(p, u), 0) << p << "/" << u;
}

TEST(CoreVolumes, VolumeNamesFollowTheKindsNumbering) {
    Probe c;
    c.SetKind(atRar);
    c.SetLetter('r');
    // The extension is replaced by the volume letter and two digits.
    EXPECT_EQ(c.GetVolumeName("c:\\x\\a.rar", 5), "c:\\x\\a.r05");
    EXPECT_EQ(c.GetVolumeName("c:\\x.d\\a", 1), "c:\\x.d\\a.r01");  // the folder's dot is not an extension
    EXPECT_EQ(c.GetVolumeName("a.rar", 100), "a.s00");           // RAR sets move on a letter per hundred
    c.SetLetter('z');
    EXPECT_EQ(c.GetVolumeName("a.rar", 200), "a.000");
    // A negative number gives an empty name.
    EXPECT_EQ(c.GetVolumeName("a.rar", -1), "");

    c.SetKind(atArj);
    c.SetLetter('a');
    // For ARJ, a three-digit number fills the whole extension, while smaller numbers keep the
    // letter and two digits.
    EXPECT_EQ(c.GetVolumeName("a.arj", 100), "a.100");
    EXPECT_EQ(c.GetVolumeName("a.arj", 12), "a.a12");
    EXPECT_EQ(c.GetVolumeName("a.arj", 0), "a.a00");
}

TEST(CoreVolumes, VolumeNumberComesFromTheExtension) {
    std::string dir = ScratchDir("core-volumes");
    // Leading bytes that make SetArchiveFile detect these files as RAR and ARJ, padded to 40
    // bytes.
    const std::string rar = std::string("Rar!\x1a\x07\x00", 7) + std::string(33, 'x');
    const std::string arj = std::string("\x60\xEA", 2) + std::string(38, 'y');
    struct Case {
        const char* name;
        const std::string& bytes;
        TArcType kind;
        int number;
        char letter;
    } cases[] = {{"x.r05", rar, atRar, 6, 'r'},
                 {"x.rar", rar, atRar, 0, 'q'},
                 {"x.a01", arj, atArj, 2, 'a'},
                 {"x.arj", arj, atArj, 1, 'a'}};
    // RAR counts the .rar file as volume 0, so .r05 is number 6. ARJ counts its .arj file as 1, so
    // .a01 is 2.
    for (const Case& k : cases) {
        std::string path = Join(dir, k.name);
        WriteAll(path, k.bytes);
        TZipCommon c;
        c.SetArchiveFile(path);
        EXPECT_EQ(c.ArcType(), k.kind) << k.name;
        EXPECT_EQ(c.VolumeNumber(), k.number) << k.name;
        EXPECT_EQ(c.VolumeLetter(), k.letter) << k.name;
    }
}

// ---- names and output ----------------------------------------------------------

TEST(CoreNames, StoredNamesNeverLeaveTheExtractFolder) {
    std::string dir = ScratchDir("core-names");
    TZipCommon c;
    ErrorLog log;
    log.Attach(c);
    // ExtractDir is kept with a trailing separator, as asserted below. The prefix check therefore
    // cannot match a sibling folder whose name merely starts the same way.
    c.SetExtractDir(dir);
    const std::string root = Slashes(c.ExtractDir());
    ASSERT_EQ(root.back(), '/');

    // Every odd or hostile name must stay under root, leave a non-empty rest, and contain no colon
    // and no ".." segment.
    for (const char* name : {"../../evil.txt", "/etc/passwd", "C:\\Windows\\x.dll", "\\\\srv\\share\\x",
                             "a/./b/../c.txt", "dir/a:b.txt", "...\\x", "sub\\..\\..\\y"}) {
        std::string raw = c.ConvertFileName(name);
        // ConvertFileName also keeps its result as OutputName.
        EXPECT_EQ(c.OutputName(), raw);
        std::string out = Slashes(raw);
        ASSERT_EQ(out.compare(0, root.size(), root), 0) << name << " -> " << out;
        std::string rest = out.substr(root.size());
        EXPECT_FALSE(rest.empty()) << name;
        EXPECT_EQ(rest.find(':'), std::string::npos) << name << " -> " << out;
        EXPECT_EQ(("/" + rest + "/").find("/../"), std::string::npos) << name << " -> " << out;
    }
    // Roots, drives and leading ".." parts are stripped rather than rejected, so the rest of the
    // path lands under root.
    EXPECT_EQ(Slashes(c.ConvertFileName("/etc/passwd")), root + "etc/passwd");
    EXPECT_EQ(Slashes(c.ConvertFileName("C:\\Windows\\x.dll")), root + "Windows/x.dll");
    EXPECT_EQ(Slashes(c.ConvertFileName("../../evil.txt")), root + "evil.txt");
    // None of these conversions reports anything.
    EXPECT_TRUE(log.entries.empty());

    // Names that reduce to nothing, or whose last part is a drive or device with a colon, give ""
    // and report 25243 ("Invalid file name").
    for (const char* bad : {"", "..", "/", "./.", "\\..\\", "C:", "abc:", "con:", "dir/abc:"}) {
        EXPECT_EQ(c.ConvertFileName(bad), "") << bad;
        EXPECT_EQ(c.OutputName(), "") << bad;
        ASSERT_FALSE(log.entries.empty()) << bad;
        EXPECT_EQ(log.entries.back().code, 25243) << bad;
        log.entries.clear();
    }

    // Without stored folders, only the last part of the name is kept.
    c.SetUseStoredDirs(false);
    EXPECT_EQ(Slashes(c.ConvertFileName("dir/sub/f.txt")), root + "f.txt");

    // No extract folder: the archive's own folder.
    TZipCommon beside;
    // The archive need not exist; its folder is used when no extract folder is set.
    beside.SetArchiveFile(Join(dir, "missing.zip"));
    EXPECT_EQ(Slashes(beside.ConvertFileName("f.txt")), Slashes(test::Join(dir, "f.txt")));
}

TEST(CoreNames, DevicesForbiddenCharactersAndOemLettersConvertAlike) {
    const std::string dir = ScratchDir("core-names-table");
    TZipCommon c;
    ErrorLog log;
    log.Attach(c);
    // The file target makes conversion prepare names for the file system.
    c.OutputTarget = otFile;
    c.SetExtractDir(dir);
    const std::string root = Slashes(c.ExtractDir());
    // Two 200-character parts show that long names pass through without being cut.
    const std::string longName = std::string(200, 'x') + "/" + std::string(200, 'y');
    struct Case {
        bool dirs;
        std::string stored, out;
        bool said;  // reported as renamed (25243)
    };
    // Device names, whole or before an extension and in any part or case, gain a leading
    // underscore and a 25243 report; names that only start like one (console, cons, pr) do not.
    // Forbidden characters become underscores and are reported too. "." and ".." parts are dropped
    // rather than resolved ("x/../y" keeps x), and trailing dots and spaces are trimmed. OEM
    // letters become their ANSI forms. Without stored folders, folders drop first, so only a
    // device in the last part is renamed.
    const std::vector<Case> cases = {
        {true, "plain/name.txt", "plain/name.txt", false},
        {true, "con", "_con", true},
        {true, "Dir/CON.txt", "Dir/_CON.txt", true},
        {true, "nul/x", "_nul/x", true},
        {true, "Aux .", "_Aux", true},
        {true, "COM1", "_COM1", true},
        {true, "lpt0.log", "_lpt0.log", true},
        {true, "console.txt", "console.txt", false},
        {true, "cons", "cons", false},
        {true, "pr", "pr", false},
        {true, "a|b/c?d", "a_b/c_d", true},
        {true, "./x/../y. /z ", "x/y/z", false},
        {true, "\x81" "ber/\x84rger.txt", "\xFC" "ber/\xE4rger.txt", false},
        {true, longName, longName, false},
        {false, "dir/con", "_con", true},
        {false, "con/dir.txt", "dir.txt", false},
        {false, "a|b/ok", "ok", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        c.SetUseStoredDirs(k.dirs);
        log.entries.clear();
        EXPECT_EQ(Slashes(c.ConvertFileName(k.stored)), root + k.out);
        EXPECT_EQ(log.Codes(), k.said ? std::vector<int>{25243} : std::vector<int>{});
    }
}

// During a run, a changed extract folder takes effect at once, and with none set the archive's
// folder is used.
TEST_F(CoreRun, AFolderChangedDuringARunIsTheOneNamesGoUnder) {
    const std::string dir = ScratchDir("core-names-run");
    TZipCommon c;
    c.SetExtractDir(Join(dir, "a"));
    TRunScope run(c);
    EXPECT_EQ(Slashes(c.ConvertFileName("f")), Slashes(Join(Join(dir, "a"), "f")));
    c.SetExtractDir(Join(dir, "b"));
    EXPECT_EQ(Slashes(c.ConvertFileName("f")), Slashes(Join(Join(dir, "b"), "f")));
    c.SetExtractDir("");
    c.SetArchiveFile(Join(dir, "x.tar"));
    EXPECT_EQ(Slashes(c.ConvertFileName("f")), Slashes(Join(dir, "f")));
}

TEST(CoreOutput, FileTargetCreatesFoldersAndReplacesReadOnlyFiles) {
    std::string dir = ScratchDir("core-output");
    TZipCommon c;
    c.OutputTarget = otFile;

    std::string deep = Join(Join(Join(dir, "new"), "deeper"), "out.bin");
    // Missing intermediate folders are created on open.
    ASSERT_TRUE(c.OpenOutput(deep, nullptr));
    EXPECT_EQ(c.OutFile().Write("fresh", 5), 5);
    EXPECT_TRUE(c.CloseOutput());
    EXPECT_EQ(ReadAll(deep), "fresh");

    std::string locked = Join(dir, "locked.txt");
    WriteAll(locked, "old contents");
    // An existing read-only file is replaced; the attribute is cleared afterwards so the scratch
    // folder can be removed.
    ASSERT_TRUE(os::SetAttributes(locked, os::faReadOnly));
    ASSERT_TRUE(c.OpenOutput(locked, nullptr));
    c.OutFile().Write("new", 3);
    EXPECT_TRUE(c.CloseOutput());
    EXPECT_EQ(ReadAll(locked), "new");
    os::SetAttributes(locked, 0);

    // An empty name is refused for the file target.
    EXPECT_FALSE(c.OpenOutput("", nullptr));
    c.OutputTarget = otCallerStream;
    EXPECT_FALSE(c.OpenOutput("x", nullptr));  // no stream B
    c.OutputTarget = otNone;
    EXPECT_FALSE(c.OpenOutput("x", nullptr));
    // The test target opens with neither a stream nor a file.
    c.OutputTarget = otTest;
    EXPECT_TRUE(c.OpenOutput("x", nullptr));
}

// IndexOf ignores case and returns the earliest of equal names. It treats '/' and '\\' as
// different characters and gives -1 for misses and for the empty name.
TEST(HeadList, FindsTheFirstOfEqualNamesInAnyCaseHoweverOftenAsked) {
    THeadList list;
    for (const char* name : {"A.txt", "b.TXT", "a.TXT", "sub\\c"}) {
        THeadObject e;
        e.Name = name;
        list.Add(std::move(e));
    }
    const std::vector<std::pair<std::string, int>> lookups = {
        {"a.txt", 0}, {"B.txt", 1}, {"SUB\\C", 3}, {"sub/c", -1}, {"x", -1}, {"", -1}};
    // The first lookups and the later ones answer alike.
    for (int round = 0; round < 3; ++round)
        for (const auto& [name, at] : lookups) EXPECT_EQ(list.IndexOf(name), at) << name << " " << round;
    THeadObject added;
    added.Name = "X";
    list.Add(std::move(added));
    // An entry added after lookups have been made is still found, so the lookup keeps up with
    // additions.
    EXPECT_EQ(list.IndexOf("x"), 4);
    EXPECT_EQ(list[4].Name, "X");
    // Clear empties the list, and names found before are missed afterwards.
    list.Clear();
    EXPECT_EQ(list.IndexOf("a.txt"), -1);
}

TEST(HeadList, ManyEntriesAreFoundAsAFewAre) {
    // Past the first lookups the list is indexed; it grows as entries come.
    THeadList list;
    const THeadObject* first = nullptr;
    // 3000 names spread over seven folders, with the first entry looked up every 500 additions
    // while the list grows.
    for (int i = 0; i < 3000; ++i) {
        THeadObject e;
        e.Name = "dir" + std::to_string(i % 7) + "\\File" + std::to_string(i) + ".Bin";
        list.Add(std::move(e));
        if (i == 0) first = &list[0];
        if (i % 500 == 0) {
            EXPECT_EQ(list.IndexOf("DIR0\\FILE0.BIN"), 0) << i;
        }
    }
    THeadObject again;
    // Equal, case aside, to entry 10 and added last, so lookups must still answer 10.
    again.Name = "DIR3\\file10.bin";
    list.Add(std::move(again));
    // Near misses (a cut extension, a trailing space, another folder) must give -1.
    const std::vector<std::pair<std::string, int>> lookups = {
        {"dir3\\file10.bin", 10}, {"DIR3\\FILE2999.BIN", 2999}, {"dir1\\file1.bin", 1},
        {"dir1\\file1.bi", -1},   {"dir1\\file1.bin ", -1},      {"dir2\\file1.bin", -1}};
    for (const auto& [name, at] : lookups) EXPECT_EQ(list.IndexOf(name), at) << name;
    // A writer holds references to entries while it adds more.
    EXPECT_EQ(&list[0], first);
    // The entry keeps its stored case; lookups ignore case but never change names.
    EXPECT_EQ(list[0].Name, "dir0\\File0.Bin");
}

}  // namespace
}  // namespace bramble
