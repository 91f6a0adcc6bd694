// The outside-library bindings and the cabinet reader and writer. Under
// Wine the system's cabinet.dll is bound (and, with WINEDLLOVERRIDES
// "cabinet=d", refused, which runs the missing-library half); natively the
// libraries are never there and only the refusals run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bindings/makecab.h"
#include "engine/bindings/unace.h"
#include "engine/bindings/uncab.h"
#include "engine/bindings/unrar.h"
#include "engine/core/bytes.h"
#include "engine/core/crc.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/os.h"
#include "engine/lister/dovex.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::FixturesDir;
using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// Expects the system cabinet library only on Windows builds, and there only when WINEDLLOVERRIDES
// is unset or lacks "cabinet=d"; every other platform answers false, so the tests that need the
// library skip there.
bool CabinetExpected() {
#ifdef _WIN32
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    return !(overrides && std::string(overrides).find("cabinet=d") != std::string::npos);
#else
    return false;
#endif
}

// Skips the calling test when the cabinet library is not expected. The tests that check the
// refusals run instead.
#define NEED_CABINET() \
    if (!CabinetExpected()) GTEST_SKIP() << "cabinet.dll is not there on this run"

std::string Fixture(const std::string& name) { return Join(FixturesDir(), name); }

// Starts with one empty piece, so empty text yields {""} and a trailing separator yields a
// trailing empty piece. Carriage returns are dropped, so CRLF fixtures split like LF ones:
// "a\tb\r\n" split on '\n' gives {"a\tb", ""}.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep)
            out.emplace_back();
        else if (c != '\r')
            out.back() += c;
    }
    return out;
}

// Every regular file below dir, by path relative to it with '/' separators.
void ListTree(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out) {
    // Walks dir with the platform finder, where First and Next return 0 while an entry is found.
    // It skips "." and "..", recurses into folders with the prefix grown by "name/", and stores
    // each file's whole contents under its relative key.
    os::Finder f;
    os::FindData fd;
    for (int rc = f.First(Join(dir, "*"), fd); rc == 0; rc = f.Next(fd)) {
        if (fd.name == "." || fd.name == "..") continue;
        if (fd.attributes & os::faDirectory)
            ListTree(Join(dir, fd.name), prefix + fd.name + "/", out);
        else
            out[prefix + fd.name] = ReadAll(Join(dir, fd.name));
    }
}
// The result is a sorted map from relative path to contents, so two trees compare with == by names
// and bytes alike.
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> t;
    ListTree(dir, "", t);
    return t;
}

// Collects what a component reports during one run: error ids in order, the file names of passing
// ends, and the code or text of whichever of the two library exceptions ended the run.
struct Outcome {
    std::vector<int> errors;
    std::vector<std::string> ends;
    int raised = 0;      // E_RAISE code, 0 none
    std::string cabinetError;  // ECabinetError text

    // Replaces the component's OnError and OnEnd. A test that assigns its own OnEnd after Watch
    // drops the pass check and the ends list.
    void Watch(TZipCommon& c) {
        c.OnError = [this](TObject*, const std::string&, const std::string&, const std::string&, int id) {
            errors.push_back(id);
        };
        // Every end seen here must pass. Tests that expect failed entries install their own OnEnd
        // instead.
        c.OnEnd = [this](TObject*, const std::string& FN, bool pass) {
            EXPECT_TRUE(pass) << FN;
            ends.push_back(ExtractFileName(FN));
        };
    }
    // Runs f and returns its result, or -1 after recording an E_RAISE code or an ECabinetError
    // text. Any other exception, such as a handler's std::runtime_error, passes through to the
    // test.
    template <typename F>
    int Catch(F&& f) {
        try {
            return f();
        } catch (const E_RAISE& e) {
            raised = e.Code();
        } catch (const ECabinetError& e) {
            cabinetError = e.what();
        }
        return -1;
    }
};

// Sets up a full extraction of archive into dir and runs it under run's watch. Returns the
// extracted count, or -1 when a library exception ended the run.
int Extract(TUnCAB& r, const std::string& archive, const std::string& dir, Outcome& run,
            bool confirmVolumes = true) {
    run.Watch(r);
    r.SetArchiveFile(archive);
    r.SetExtractDir(dir);
    r.FileSpec() = {"*.*"};
    // A next cabinet is taken only when it exists and confirmVolumes is true. With confirmVolumes
    // false, every continuation is refused.
    r.OnNextVolume = [confirmVolumes](TObject*, std::string&, const std::string&, bool exists, bool& cancel) {
        cancel = !(exists && confirmVolumes);
    };
    return run.Catch([&] { return r.Extract(); });
}

// ---- bindings ---------------------------------------------------------------------

TEST(Bindings, CabinetBoundWhereThePlatformHasItOthersMissing) {
    // Both halves of the cabinet binding, the reader's and the writer's, load exactly when
    // CabinetExpected says the library is there.
    EXPECT_EQ(cab::FdiLoaded(), CabinetExpected());
    EXPECT_EQ(cab::FciLoaded(), CabinetExpected());
    // The test program has our stand-ins of unrar.dll and unace.dll beside it.
    EXPECT_TRUE(rar::UnrarLoaded());
    EXPECT_TRUE(ace::UnaceLoaded());
}

// The second name is one this library does not export, so the whole load fails. The first pointer
// stays null even though its name alone would resolve.
TEST(Bindings, ALibraryShortOfOneEntryPointIsMissingWhole) {
#ifdef _WIN32
    const std::string library = os::SystemFolder() + "kernel32.dll";
    const char* present = "GetTickCount";
#else
    const std::string library = "libc.so.6";
    const char* present = "malloc";
#endif
    TBinding b;
    void* p[2] = {};
    EXPECT_FALSE(b.Load(library, {present, "FDICreate"}, p));
    EXPECT_FALSE(b.Loaded());
    EXPECT_EQ(p[0], nullptr);
    // With only the present name, the same library loads and fills its slot.
    ASSERT_TRUE(b.Load(library, {present}, p));
    EXPECT_NE(p[0], nullptr);
    b.Unload();
    EXPECT_FALSE(b.Loaded());
    // A library that cannot be found fails the load just like a missing entry point.
    EXPECT_FALSE(b.Load("no-such-library.dll", {present}, p));
}

TEST(Bindings, SubstitutesGiveTheirFixedResults) {
    // With the stand-ins let go, the substitutes answer.
    rar::UnloadUnrarDll();
    ace::UnloadUnAceDll();
    struct Reload {
        ~Reload() {
            rar::LoadUnrarDll();
            ace::LoadUnAceDll();
        }
    } reload;
    const rar::UnrarEntryPoints& r = rar::Unrar();
    rar::RAROpenArchiveData open{};
    EXPECT_EQ(r.RAROpenArchive(&open), nullptr);
    EXPECT_EQ(open.OpenResult, 15u);
    EXPECT_EQ(r.RARCloseArchive(nullptr), 0);
    EXPECT_EQ(r.RARReadHeader(nullptr, nullptr), 12);
    EXPECT_EQ(r.RARProcessFile(nullptr, 2, nullptr, nullptr), 13);
    r.RARSetPassword(nullptr, nullptr);
    const ace::UnaceEntryPoints& a = ace::Unace();
    ace::ACEOpenArchiveData aceOpen{};
    EXPECT_EQ(a.ACEOpenArchive(&aceOpen), nullptr);
    EXPECT_EQ(aceOpen.OpenResult, 5u);
    EXPECT_EQ(a.ACECloseArchive(nullptr), 0);
    EXPECT_EQ(a.ACEReadHeader(nullptr, nullptr), 9);
    EXPECT_EQ(a.ACEProcessFile(nullptr, 2, nullptr), 128);
    // When the real cabinet library is bound, its entry points are not the substitutes, so their
    // fixed values are checked only when it is absent.
    if (CabinetExpected()) return;
    const cab::FdiEntryPoints& d = cab::Fdi();
    EXPECT_EQ(d.FDICreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(d.FDIIsCabinet(nullptr, 0, nullptr), 1);
    EXPECT_EQ(d.FDICopy(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(d.FDIDestroy(nullptr), 1);
    const cab::FciEntryPoints& c = cab::Fci();
    EXPECT_EQ(c.FCICreate(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(c.FCIAddFile(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(c.FCIFlushCabinet(nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(c.FCIFlushFolder(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(c.FCIDestroy(nullptr), 1);
}

// Without the library, the reader and the writer both raise 25261 at once, report it exactly once
// through OnError, and leave nothing behind: no extracted files and no new cabinet.
TEST(Bindings, CabinetComponentsRefuseAtOnceWithoutTheLibrary) {
    if (CabinetExpected()) GTEST_SKIP() << "cabinet.dll is bound on this run";
    const std::string dir = ScratchDir("cab_refused");
    TUnCAB reader;
    Outcome read;
    EXPECT_EQ(Extract(reader, Fixture("mszip.cab"), dir, read), -1);
    EXPECT_EQ(read.raised, 25261);
    EXPECT_EQ(read.errors, std::vector<int>{25261});
    EXPECT_TRUE(Tree(dir).empty());

    TMakeCAB writer;
    Outcome write;
    write.Watch(writer);
    const std::string archive = Join(dir, "new.cab");
    writer.SetArchiveFile(archive);
    writer.SetDefaultDir(Fixture("in"));
    writer.FileSpec() = {"hello.txt"};
    EXPECT_EQ(write.Catch([&] { return writer.Compress(); }), -1);
    EXPECT_EQ(write.raised, 25261);
    EXPECT_EQ(write.errors, std::vector<int>{25261});
    EXPECT_FALSE(os::FileExists(archive));
}

// An empty folder yields an empty path rather than the bare name, so the load below fails even for
// a library the system certainly has.
TEST(Bindings, NoLibraryIsLoadedByBareName) {
    // Where the folder a library belongs in is unknown, nothing is loaded:
    // a bare name would be searched for in the current folder and the path.
    EXPECT_EQ(LibraryPath("", "unrar.dll"), "");
    EXPECT_EQ(LibraryPath("C:\\Prog\\", "unrar.dll"), "C:\\Prog\\unrar.dll");
#ifdef _WIN32
    const char* present = "GetTickCount";
#else
    const char* present = "malloc";
#endif
    TBinding b;
    void* p[1] = {};
    EXPECT_FALSE(b.Load(LibraryPath("", "kernel32.dll"), {present}, p));
    EXPECT_FALSE(b.Loaded());
    EXPECT_EQ(p[0], nullptr);
}

// ---- the file handler -------------------------------------------------------------------

TEST(CabFiles, OpenFlagsChooseTheShareMode) {
#ifndef _WIN32
    GTEST_SKIP() << "share modes are the platform's; the native build has none";
#else
    const std::string dir = ScratchDir("cab_share");
    const std::string path = Join(dir, "held.bin");
    // While the handler holds the file: may another open read it, write it?
    struct Case {
        const char* what;
        int flags;
        bool read, write;
    } cases[] = {
        {"read-only", cab::kOpenBinary | cab::kOpenReadOnly, true, true},
        {"read-write", cab::kOpenBinary | cab::kOpenReadWrite, true, true},
        {"write-only", cab::kOpenBinary | cab::kOpenWriteOnly, true, true},
        {"read-only exclusive", cab::kOpenBinary | cab::kOpenReadOnly | cab::kOpenExclusive, false, false},
        {"read-write exclusive", cab::kOpenBinary | cab::kOpenReadWrite | cab::kOpenExclusive, false, false},
        // A file made new is opened as the engine makes every file.
        {"created", cab::kOpenBinary | cab::kOpenReadWrite | cab::kOpenCreate, true, false},
    };
    // Each case rewrites the file, opens it through the handler with the case's flags, and probes
    // it from a second handle that denies nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, "held");
        TStreamCabinetFileHandler files;
        int error = -1;
        // Open returns -1 on failure and reports the cause through error. Here it must succeed
        // with error left at 0.
        const intptr_t hf = files.Open(path, c.flags, 0, error);
        ASSERT_NE(hf, -1);
        EXPECT_EQ(error, 0);
        // Asked by an open that itself shares with everyone.
        os::File other;
        EXPECT_EQ(other.Open(path, os::OpenMode::Read, os::Share::DenyNone), c.read);
        other.Close();
        EXPECT_EQ(other.Open(path, os::OpenMode::ReadWrite, os::Share::DenyNone), c.write);
        other.Close();
        // The handler's own second open meets the same rule.
        int again = 0;
        // The handler's own read-only reopen succeeds exactly when outside readers are let in, and
        // it sets a non-zero error only when it is refused.
        const intptr_t second = files.Open(path, cab::kOpenBinary | cab::kOpenReadOnly, 0, again);
        EXPECT_EQ(second != -1, c.read);
        EXPECT_EQ(again != 0, !c.read);
        // The second handle is closed before the first, so the final open below meets no handle
        // left over from this case.
        if (second != -1) files.Close(second, again);
        ASSERT_EQ(files.Close(hf, error), 0);
        // Let go, the file is everyone's again.
        EXPECT_TRUE(other.Open(path, os::OpenMode::ReadWrite));
    }
#endif
}

// ---- reading ----------------------------------------------------------------------------

TEST(CabReader, PeerCabinetsExtractByteForByte) {
    // Both peer cabinets, one stored and one compressed, must give back the four fixture files
    // byte for byte. OpenCount of 0 shows that every handle the handler opened was closed again.
    NEED_CABINET();
    const auto inputs = Tree(Fixture("in"));
    for (const char* name : {"plain.cab", "mszip.cab"}) {
        SCOPED_TRACE(name);
        const std::string dir = ScratchDir(std::string("cab_peer_") + name);
        TUnCAB r;
        Outcome run;
        EXPECT_EQ(Extract(r, Fixture(name), dir, run), 4);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(run.ends.size(), 4u);
        EXPECT_EQ(Tree(dir), inputs);
        EXPECT_EQ(r.FileHandler().OpenCount(), 0);
    }
}

TEST(CabReader, FileSpecPicksEntriesAndTestWritesNothing) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_spec");
    TUnCAB r;
    Outcome run;
    run.Watch(r);
    r.SetArchiveFile(Fixture("mszip.cab"));
    r.SetExtractDir(dir);
    // Of the four fixture entries, "*.txt" picks about.txt, hello.txt and sub\nested.txt, and the
    // exclusion drops about.txt, which leaves the two that Extract counts.
    r.FileSpec() = {"*.txt"};
    r.ExcludeSpec() = {"about.txt"};
    EXPECT_EQ(r.Extract(), 2);
    EXPECT_EQ(Tree(dir).size(), 2u);
    // Clears the ends left by the extraction, so the count below is Test's alone.
    run.ends.clear();
    r.ExcludeSpec().clear();
    r.FileSpec() = {"*.*"};
    const std::string empty = ScratchDir("cab_test_mode");
    r.SetExtractDir(empty);
    EXPECT_EQ(r.Test(), 4);
    EXPECT_EQ(run.ends.size(), 4u);
    // Test visits all four entries and ends each one, but writes nothing into its own fresh
    // folder.
    EXPECT_TRUE(Tree(empty).empty());
}

TEST(CabReader, TheCountFillsTheTotalsAndTheCheckValueFollowsEachEntry) {
    NEED_CABINET();
    const auto inputs = Tree(Fixture("in"));
    int64_t total = 0;
    // The sum of the fixture sizes, which TotalUnpacked must equal after a full extract or test.
    for (const auto& [name, data] : inputs) total += static_cast<int64_t>(data.size());
    for (bool test : {false, true}) {
        SCOPED_TRACE(test ? "test" : "extract");
        const std::string dir = ScratchDir("cab_totals");
        TUnCAB r;
        r.SetArchiveFile(Fixture("mszip.cab"));
        r.SetExtractDir(dir);
        // Switched off so the run never stops to ask about overwriting.
        r.SetConfirmOverwrites(false);
        r.FileSpec() = {"*.*"};
        // In OnEnd the check value is that of the entry just written.
        std::vector<std::string> wrong;
        int ends = 0;
        r.OnEnd = [&](TObject*, const std::string& FN, bool) {
            ++ends;
            // FN is the output path, or the stored name under a test.
            const std::string stored = FN.size() > dir.size() && FN.compare(0, dir.size(), dir) == 0
                                           ? FN.substr(dir.size() + 1)
                                           : FN;
            const auto it = inputs.find(BackslashToSlash(stored));
            if (it == inputs.end()) {
                wrong.push_back(FN);
                return;
            }
            // The running CRC starts at all ones and Crc32Block updates it in place. r.Crc is
            // compared with that value as it stands, with no final inversion on either side.
            uint32_t crc = 0xFFFFFFFF;
            Crc32Block(it->second.data(), it->second.size(), crc);
            if (r.Crc != crc) wrong.push_back(FN);
        };
        EXPECT_EQ(test ? r.Test() : r.Extract(), 4);
        EXPECT_EQ(ends, 4);
        EXPECT_EQ(wrong, std::vector<std::string>{});
        EXPECT_EQ(r.TotalUnpacked(), total);
    }
}

TEST(CabReader, NotACabinetEndsQuietly) {
    NEED_CABINET();
    // The signature alone: detection takes it for a cabinet, the library
    // does not.
    const std::string dir = ScratchDir("cab_notcab");
    const std::string fake = Join(dir, "fake.cab");
    // Sixty-four bytes: the four-byte signature followed by sixty zeros.
    WriteAll(fake, "MSCF" + std::string(60, '\0'));
    const std::string out = Join(dir, "out");
    TUnCAB r;
    Outcome run;
    // The run ends with a count of 0, no error said and nothing raised, and the output folder is
    // never created because nothing was extracted.
    EXPECT_EQ(Extract(r, fake, out, run), 0);
    EXPECT_TRUE(run.errors.empty());
    EXPECT_EQ(run.cabinetError, "");
    EXPECT_FALSE(os::DirectoryExists(out));
}

TEST(CabReader, CorpusCabinetsMatchTheirPeerListing) {
    NEED_CABINET();
    BRAMBLE_NEED_CORPUS();
    // Each intact cabinet extracts whole, with the names and sizes
    // cabextract lists; the second part of the chain holds only the tail
    // of an entry that starts in the first.
    for (const char* name : {"libarchive/test_read_format_cab_1.cab", "libarchive/test_read_format_cab_2.cab",
                             "libarchive/test_read_format_cab_3.cab", "libarchive/test_read_format_cab_lzx_16bit.cab",
                             "libarchive/test_read_format_cab_lzx_e8.cab",
                             "libarchive/test_read_format_cab_lzx_literal_control.cab",
                             "libarchive/test_read_format_cab_multi.p1.cab", "misc/patool-t.cab"}) {
        SCOPED_TRACE(name);
        const std::string dir = ScratchDir("cab_corpus");
        TUnCAB r;
        Outcome run;
        Extract(r, Join(test::CorpusDir(), name), dir, run);
        EXPECT_TRUE(run.errors.empty());
        EXPECT_EQ(run.raised, 0);
        EXPECT_EQ(run.cabinetError, "");
        std::map<std::string, size_t> expected, got;
        // Each peer listing line is "name<TAB>size". Lines with fewer than two fields, such as the
        // empty piece after the final newline, are skipped.
        for (const std::string& line : Split(ReadAll(Fixture(std::string("peers/corpus/") + name + ".tsv")), '\n')) {
            const std::vector<std::string> f = Split(line, '\t');
            if (f.size() >= 2) expected[SlashToBackslash(f[0])] = std::stoul(f[1]);
        }
        // Names on both sides are turned to backslash form, so the separators agree before the
        // maps are compared.
        for (const auto& [path, data] : Tree(dir)) got[SlashToBackslash(path)] = data.size();
        EXPECT_EQ(got, expected);
    }
}

TEST(CabReader, DamagedCabinetsFailWithTheLibrarysErrorAndLeaveNoPart) {
    NEED_CABINET();
    BRAMBLE_NEED_CORPUS();
    for (const char* name : {"test_read_format_cab_lzx_invalid_history.cab", "test_read_format_cab_lzx_oob.cab",
                             "test_read_format_cab_skip_malformed.cab"}) {
        SCOPED_TRACE(name);
        const std::string dir = ScratchDir("cab_damaged");
        TUnCAB r;
        Outcome run;
        // Watch's OnEnd accepts only passing ends. Matching their count to the files on disk
        // therefore shows that no failed entry left a file behind.
        Extract(r, Join(test::CorpusDir(), std::string("libarchive/") + name), dir, run);
        // Not a cabinet at all (quietly nothing), or the library's error.
        EXPECT_EQ(run.raised, 0);
        EXPECT_EQ(run.ends.size(), Tree(dir).size());
        EXPECT_EQ(r.FileHandler().OpenCount(), 0);
    }
}

TEST(CabReader, AChainStopsWhereTheNextCabinetIsMissing) {
    NEED_CABINET();
    BRAMBLE_NEED_CORPUS();
    // "ones" starts in the first cabinet and ends in the second.
    const std::string corpus = Join(test::CorpusDir(), "libarchive");
    const std::string dir = ScratchDir("cab_chain");
    const std::string p1 = Join(dir, "test_read_format_cab_multi.p1.cab");
    // Only the first part is copied into the scratch folder, so the cabinet it continues into is
    // absent for the first run.
    WriteAll(p1, ReadAll(Join(corpus, "test_read_format_cab_multi.p1.cab")));
    TUnCAB r;
    Outcome alone;
    alone.Watch(r);
    std::vector<std::string> failed;
    // Replaces the OnEnd that Watch just set. Failed ends are collected here instead of failing
    // the test, and alone.ends stays empty.
    r.OnEnd = [&](TObject*, const std::string& FN, bool pass) {
        if (!pass) failed.push_back(ExtractFileName(FN));
    };
    r.SetArchiveFile(p1);
    r.SetExtractDir(Join(dir, "alone"));
    r.FileSpec() = {"*.*"};
    alone.Catch([&] { return r.Extract(); });
    EXPECT_EQ(failed, std::vector<std::string>{"ones"});
    EXPECT_EQ(alone.raised, 0);
    EXPECT_EQ(alone.cabinetError, "");
    // "ones" is the only entry, and since its tail could not be read, nothing at all is written.
    EXPECT_TRUE(Tree(Join(dir, "alone")).empty());

    // With the second part now beside the first, the same entry is read whole: all 512 bytes of
    // it.
    WriteAll(Join(dir, "test_read_format_cab_multi.p2.cab"), ReadAll(Join(corpus, "test_read_format_cab_multi.p2.cab")));
    TUnCAB again;
    Outcome both;
    Extract(again, p1, Join(dir, "both"), both);
    EXPECT_EQ(Tree(Join(dir, "both"))["ones"].size(), 512u);
    EXPECT_EQ(both.ends, std::vector<std::string>{"ones"});
}

// A cabinet of a set made of stored folders: each a list of data blocks
// (their bytes, and what they give: 0 for the first piece of a block that
// goes on in the next cabinet), and file records naming their folder.
struct CabRecord {
    // The offset counts from the start of the folder's uncompressed data. The folder value is an
    // index into the folder table, or one of the values at the top of the 16-bit range that mark a
    // file continued across cabinets, as kSets uses them.
    std::string name;
    uint32_t size, offset;
    uint16_t folder;
};
using CabBlocks = std::vector<std::pair<std::string, uint16_t>>;
std::string SetCabinet(uint16_t setId, uint16_t index, const std::string& prev, const std::string& next,
                       const std::vector<CabBlocks>& folders, const std::vector<CabRecord>& files) {
    // Little-endian writers. le32 is two le16 values, the low half first.
    auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto le32 = [&](uint32_t v) { return le16(uint16_t(v)) + le16(uint16_t(v >> 16)); };
    std::string names, records, table, data;
    uint16_t flags = 0;
    // Flag 1 means a previous cabinet is named and flag 2 a next one. Each name is followed by the
    // disk label "disk", and both are null-terminated.
    if (!prev.empty()) flags |= 1, names += prev + '\0' + "disk" + '\0';
    if (!next.empty()) flags |= 2, names += next + '\0' + "disk" + '\0';
    for (const CabRecord& f : files)
        records += le32(f.size) + le32(f.offset) + le16(f.folder) + le16(0x2A43) + le16(0x2023) + le16(0x20) + f.name + '\0';
    // The header takes 36 bytes, then the names, then 8 bytes for each folder entry, then the file
    // records, then the data blocks. With no names and one folder, the file records start at 36 +
    // 8 = 44.
    const uint32_t folderAt = 36 + uint32_t(names.size()), fileAt = folderAt + 8 * uint32_t(folders.size());
    const uint32_t dataAt = fileAt + uint32_t(records.size());
    for (const CabBlocks& blocks : folders) {
        // Each folder entry gives the offset of its first block, its block count and method word
        // 0, which means stored.
        table += le32(dataAt + uint32_t(data.size())) + le16(uint16_t(blocks.size())) + le16(0);
        // Each block is four zero bytes, the byte count, the count it expands to (0 when the block
        // continues in the next cabinet), and then the bytes themselves.
        for (const auto& [bytes, gives] : blocks) data += le32(0) + le16(uint16_t(bytes.size())) + le16(gives) + bytes;
    }
    // The header fields sit at fixed offsets: total size at 8, file-table offset at 16, version
    // bytes 3 and 1 at 24, folder count at 26, file count at 28, flags at 30, set id at 32 and
    // index at 34. That ends at 36, where the names begin.
    return "MSCF" + le32(0) + le32(dataAt + uint32_t(data.size())) + le32(0) + le32(fileAt) + le32(0) + "\x03\x01" +
           le16(uint16_t(folders.size())) + le16(uint16_t(files.size())) + le16(flags) + le16(setId) + le16(index) +
           names + table + records + data;
}

// A stored cabinet of one folder in one data block, in a set: just what the
// records need.
using Files = std::vector<std::pair<std::string, std::string>>;
std::string StoredCabinet(uint16_t setId, uint16_t index, const std::string& prev, const std::string& next,
                          const Files& files) {
    std::vector<CabRecord> records;
    std::string data;
    for (const auto& [name, bytes] : files) {
        // Files are packed back to back. For a, b and c of 4, 4 and 6 bytes, the offsets are 0, 4
        // and 8, and the one block expands to 14.
        records.push_back({name, uint32_t(bytes.size()), uint32_t(data.size()), 0});
        data += bytes;
    }
    return SetCabinet(setId, index, prev, next, {{{data, uint16_t(data.size())}}}, records);
}

TEST(CabReader, AChainThatLeadsBackStops) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_loop");
    // A names B as next and B names A again, so following the chain would come back to its start.
    WriteAll(Join(dir, "A.cab"), StoredCabinet(7, 0, "", "B.cab", {{"a.txt", "first\n"}}));
    WriteAll(Join(dir, "B.cab"), StoredCabinet(7, 1, "A.cab", "A.cab", {{"b.txt", "second\n"}}));
    TUnCAB r;
    Outcome run;
    const std::string out = Join(dir, "out");
    Extract(r, Join(dir, "A.cab"), out, run);
    EXPECT_EQ(run.raised, 0);
    EXPECT_EQ(run.cabinetError, "");
    // The loop is reported once as 25904 and the run stops without raising. Both cabinets' files
    // are still extracted.
    EXPECT_EQ(run.errors, std::vector<int>{25904});
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"a.txt", "first\n"}, {"b.txt", "second\n"}}));
}

TEST(CabReader, AChainOfThreeGoesAsFarAsItsCabinetsAreThere) {
    NEED_CABINET();
    // A cabinet that is there is taken (the question confirms it); one that
    // is not, and that the handler does not find, is refused.
    const std::map<std::string, std::string> cabinets = {
        {"A.CAB", StoredCabinet(9, 0, "", "B.CAB", {{"a.txt", "one\n"}})},
        {"B.CAB", StoredCabinet(9, 1, "A.CAB", "C.CAB", {{"b.txt", "two\n"}})},
        {"C.CAB", StoredCabinet(9, 2, "B.CAB", "", {{"c.txt", "three\n"}})},
    };
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::vector<std::string> asked;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"all three", {"A.CAB", "B.CAB", "C.CAB"}, {"B.CAB", "C.CAB"},
         {{"a.txt", "one\n"}, {"b.txt", "two\n"}, {"c.txt", "three\n"}}},
        {"the second refused", {"A.CAB", "C.CAB"}, {"B.CAB"}, {{"a.txt", "one\n"}}},
        {"the third refused", {"A.CAB", "B.CAB"}, {"B.CAB", "C.CAB"}, {{"a.txt", "one\n"}, {"b.txt", "two\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir(std::string("cab_three ") + c.what);
        for (const std::string& name : c.present) WriteAll(Join(dir, name), cabinets.at(name));
        const std::string out = Join(dir, "out");
        TUnCAB r;
        Outcome run;
        run.Watch(r);
        std::vector<std::string> asked;
        // The name offered is recorded in upper case for comparison, and a cabinet is taken only
        // when the file exists.
        r.OnNextVolume = [&](TObject*, std::string& name, const std::string&, bool exists, bool& cancel) {
            asked.push_back(UpperCase(ExtractFileName(name)));
            cancel = !exists;
        };
        r.SetArchiveFile(Join(dir, "A.CAB"));
        r.SetExtractDir(out);
        r.FileSpec() = {"*.*"};
        run.Catch([&] { return r.Extract(); });
        EXPECT_EQ(run.raised, 0);
        EXPECT_EQ(run.cabinetError, "");
        EXPECT_TRUE(run.errors.empty());
        // In "the second refused", the run asks for B, is refused, and never asks for C. In "the
        // third refused", B is taken and C is asked for and refused.
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(Tree(out), c.files);
        EXPECT_EQ(run.ends.size(), c.files.size());
    }
}

// Entries that begin in an earlier cabinet of a set. span.bin starts in A
// and ends in B, where the folder it ends in goes on with tail.txt; own.txt
// is B's own folder. long.bin runs through X1, X2 and X3.
const std::string kSpan = [] {
    // Three hundred bytes that vary with their position, so a piece placed at the wrong offset
    // changes the output.
    std::string s(300, '\0');
    for (size_t i = 0; i < s.size(); ++i) s[i] = char(i * 7 + i / 37);
    return s;
}();
const std::map<std::string, std::string> kSets = {
    {"A.cab", SetCabinet(5, 0, "", "B.cab", {{{"head\n", 5}, {kSpan.substr(0, 100), 0}}},
                         {{"head.txt", 5, 0, 0}, {"span.bin", 300, 5, 0xFFFE}})},
    {"B.cab", SetCabinet(5, 1, "A.cab", "", {{{kSpan.substr(100) + "tail\n", 305}}, {{"own\n", 4}}},
                         {{"span.bin", 300, 5, 0xFFFD}, {"tail.txt", 5, 305, 0}, {"own.txt", 4, 0, 1}})},
    {"X1.cab", SetCabinet(6, 0, "", "X2.cab", {{{kSpan.substr(0, 100), 0}}}, {{"long.bin", 300, 0, 0xFFFE}})},
    {"X2.cab", SetCabinet(6, 1, "X1.cab", "X3.cab", {{{kSpan.substr(100, 100), 0}}}, {{"long.bin", 300, 0, 0xFFFF}})},
    {"X3.cab", SetCabinet(6, 2, "X2.cab", "", {{{kSpan.substr(200), 300}}, {{"last\n", 5}}},
                          {{"long.bin", 300, 0, 0xFFFD}, {"last.txt", 5, 0, 1}})},
};

TEST(CabReader, EntriesBegunInAnEarlierCabinetAreListedAndFailWithoutIt) {
    struct Case {
        const char* what;
        std::vector<std::string> present;
        std::string start, spec;
        // Each run entry is "<error id> <name>" for something said, or "ok"/"fail" plus the name
        // for an end. This is the order in which the reader's OnError and OnEnd fired.
        std::vector<std::string> listed, run;  // the lister's entries; the reader's errors and ends in order
        std::map<std::string, std::string> files;
    } const cases[] = {
        {"the second alone", {"B.cab"}, "B.cab", "*.*", {"span.bin", "tail.txt", "own.txt"},
         {"25901 span.bin", "fail span.bin", "25901 tail.txt", "fail tail.txt", "ok own.txt"}, {{"own.txt", "own\n"}}},
        {"the second, the first beside it", {"A.cab", "B.cab"}, "B.cab", "*.*", {"span.bin", "tail.txt", "own.txt"},
         {"25901 span.bin", "fail span.bin", "25901 tail.txt", "fail tail.txt", "ok own.txt"}, {{"own.txt", "own\n"}}},
        {"the second, one entry picked", {"B.cab"}, "B.cab", "own.txt", {"own.txt"}, {"ok own.txt"},
         {{"own.txt", "own\n"}}},
        {"the middle of three, the last beside it", {"X2.cab", "X3.cab"}, "X2.cab", "*.*", {"long.bin", "last.txt"},
         {"25901 long.bin", "fail long.bin", "ok last.txt"}, {{"last.txt", "last\n"}}},
        {"all three from the first", {"X1.cab", "X2.cab", "X3.cab"}, "X1.cab", "*.*", {"long.bin", "last.txt"},
         {"ok long.bin", "ok last.txt"}, {{"long.bin", kSpan}, {"last.txt", "last\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir(std::string("cab_begun ") + c.what);
        for (const std::string& name : c.present) WriteAll(Join(dir, name), kSets.at(name));
        const std::string archive = Join(dir, c.start);
        std::vector<std::string> seen;
        auto said = [&](TObject*, const std::string& FN, const std::string&, const std::string&, int id) {
            seen.push_back(std::to_string(id) + " " + ExtractFileName(FN));
        };
        // A continuation is accepted only when the file is there.
        auto next = [](TObject*, std::string&, const std::string&, bool exists, bool& cancel) { cancel = !exists; };
        // Each entry once, wherever the walk starts.
        TDovex d;
        d.OnError = said;
        d.OnNextVolume = next;
        // The lister runs even without the cabinet library, and names each entry once whichever
        // cabinet of the set the walk starts from.
        d.OnRead = [&](TObject*, int, int) { seen.push_back(d.EntryInfo.FileName); };
        d.SetArchiveFile(archive);
        d.FileSpec() = {c.spec};
        d.ReadArchive();
        EXPECT_EQ(seen, c.listed);
        // The reader half below needs the real library.
        if (!CabinetExpected()) continue;

        for (bool test : {false, true}) {
            SCOPED_TRACE(test ? "tested" : "extracted");
            const std::string out = Join(dir, test ? "tested" : "out");
            TUnCAB r;
            r.OnError = said;
            r.OnNextVolume = next;
            r.OnEnd = [&](TObject*, const std::string& FN, bool pass) {
                seen.push_back((pass ? "ok " : "fail ") + ExtractFileName(FN));
            };
            r.SetArchiveFile(archive);
            r.SetExtractDir(out);
            r.FileSpec() = {c.spec};
            // seen also holds the lister's entries and any earlier pass, so it is cleared before
            // each reader run.
            seen.clear();
            EXPECT_NO_THROW(test ? r.Test() : r.Extract());
            EXPECT_EQ(seen, c.run);
            // A tested run writes nothing, so its folder must stay empty. An extracted run must
            // hold exactly the expected files.
            EXPECT_EQ(Tree(out), test ? decltype(c.files){} : c.files);
        }
    }
}

TEST(CabReader, OnEndComesBeforeTheOutputIsClosedAndStamped) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_end_order"), out = Join(dir, "out");
    WriteAll(Join(dir, "one.cab"), StoredCabinet(1, 0, "", "", {{"a.txt", "one\n"}}));
    // The stamp that SetCabinet's record date and time words stand for, once converted.
    const uint64_t stored = DosDateToFileTime(0x2A432023);
    TUnCAB r;
    std::vector<bool> stampedAtEnd;
    r.OnEnd = [&](TObject*, const std::string& FN, bool pass) {
        os::FileTimes t;
        EXPECT_TRUE(pass);
        // When OnEnd runs, the output file does not yet carry the stored time. That is stamped
        // only after the handler returns and the file is closed.
        stampedAtEnd.push_back(os::GetTimes(FN, t) && t.lastWrite == stored);
    };
    r.SetArchiveFile(Join(dir, "one.cab"));
    r.SetExtractDir(out);
    r.FileSpec() = {"*.*"};
    EXPECT_EQ(r.Extract(), 1);
    EXPECT_EQ(stampedAtEnd, std::vector<bool>{false});
    os::FileTimes t;
    ASSERT_TRUE(os::GetTimes(Join(out, "a.txt"), t));
    EXPECT_EQ(t.lastWrite, stored);
    EXPECT_EQ(ReadAll(Join(out, "a.txt")), "one\n");
}

TEST(CabReader, CancelRaisesUserAbortedNotALibraryError) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_cancel");
    TUnCAB r;
    Outcome run;
    run.Watch(r);
    r.OnBegin = [&](TObject*, const std::string&, int count, bool&) {
        // Cancel is set during the second entry's OnBegin, so only the first file reaches the
        // folder and the run raises 25400 rather than a cabinet error.
        if (count == 2) r.SetCancel(true);
    };
    r.SetArchiveFile(Fixture("mszip.cab"));
    r.SetExtractDir(dir);
    r.FileSpec() = {"*.*"};
    run.Catch([&] { return r.Extract(); });
    EXPECT_EQ(run.raised, 25400);
    EXPECT_EQ(run.cabinetError, "");
    EXPECT_EQ(Tree(dir).size(), 1u);
}

TEST(CabReader, AHandlersExceptionCrossesNoLibraryFrame) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_throw");
    TUnCAB r;
    r.SetArchiveFile(Fixture("mszip.cab"));
    r.SetExtractDir(dir);
    r.FileSpec() = {"*.*"};
    int written = 0;
    r.OnProgress = [&](TObject*, uint8_t, uint8_t) {
        // Thrown from inside the library's write callback, mid-entry.
        if (++written == 2) throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(r.Extract(), std::runtime_error);
    EXPECT_EQ(r.FileHandler().OpenCount(), 0);
    // The entry it stopped in is not left half written; the reader runs
    // again afterwards.
    r.OnProgress = nullptr;
    // Lets the second run overwrite the file the first run completed without stopping to ask.
    r.SetConfirmOverwrites(false);
    EXPECT_EQ(r.Extract(), 4);
    EXPECT_EQ(Tree(dir), Tree(Fixture("in")));
}

// ---- cabinets whose tables lie -------------------------------------------------------

// Three stored files; the fields changed: cbCabinet at 8, coffFiles 16,
// cFolders 26, cFiles 28, coffCabStart 36, the records at 44, 66 and 88
// (cbFile, iFolder at 8). Values past 0xFFFF fill 32 bits, others 16.
const std::vector<std::string> kThree = {"a.txt", "b.txt", "c.txt"};
// Each case patches one field of a three-file stored cabinet. Records are 22 bytes, which puts
// them at 44, 66 and 88. The flags give what the lister should show and what the reader should
// report, per the expectations built in the test.
const struct LyingCabinet {
    const char* what;
    size_t at;  // 0: as written
    uint32_t value;
    bool usable, cutShort;  // any of it is read; longer than the file (the reader reads none)
    size_t sound;           // file records the library may see
    int past;               // the record whose bytes lie past its folder's, -1 none
} kLying[] = {
    {"as written", 0, 0, true, false, 3, -1},
    {"files and no folder", 26, 0, false, false, 0, -1},
    {"65,535 folders", 26, 0xFFFF, false, false, 0, -1},
    {"65,535 files", 28, 0xFFFF, true, false, 3, -1},
    {"a file in folder 5", 66 + 8, 5, true, false, 1, -1},
    {"files past the end", 16, 0x10000, false, false, 0, -1},
    {"data past the end", 36, 0x10000, false, false, 0, -1},
    {"longer than the file", 8, 0x10000, true, true, 3, -1},
    {"the first file 0xFFFFFFF0 long", 44, 0xFFFFFFF0, true, false, 3, 0},
    {"the last file 0xFFFFFFF0 long", 88, 0xFFFFFFF0, true, false, 3, 2},
};

TEST(CabReader, LyingTablesAreTrustedOnlyUpToTheLieAndFailTheRun) {
    for (const LyingCabinet& c : kLying) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir("cab_lying"), path = Join(dir, "lying.cab");
        std::string cab = StoredCabinet(0, 0, "", "", {{"a.txt", "one\n"}, {"b.txt", "two\n"}, {"c.txt", "three\n"}});
        // With at set to 0 the cabinet is left as written. Otherwise the value is written as 32
        // bits when it exceeds 0xFFFF: 0x10000 into the offsets and total size, 0xFFFFFFF0 into a
        // file size.
        auto* field = reinterpret_cast<uint8_t*>(cab.data()) + c.at;
        if (c.at) c.value > 0xFFFF ? PutLe32(field, c.value) : PutLe16(field, static_cast<uint16_t>(c.value));
        WriteAll(path, cab);
        // The lister shows what the tables say as far as they hold (fewer
        // than 65,535 files is a lie too); size and data are not its business.
        const size_t listed = c.usable ? c.sound : 0;
        std::vector<std::string> seen, want(kThree.begin(), kThree.begin() + std::ptrdiff_t(listed));
        // The lister reports 25108 against the cabinet first when it shows fewer than all three
        // files, or when the count claims 65,535 files but three are there.
        if (listed < 3 || c.at == 28) want.insert(want.begin(), "25108 lying.cab");
        TDovex d;
        auto said = [&](TObject*, const std::string& FN, const std::string&, const std::string&, int id) {
            seen.push_back(std::to_string(id) + " " + ExtractFileName(FN));
        };
        d.OnError = said;
        d.OnRead = [&](TObject*, int, int) { seen.push_back(d.EntryInfo.FileName); };
        d.SetArchiveFile(path);
        d.FileSpec() = {"*.*"};
        d.ReadArchive();
        EXPECT_EQ(seen, want);
        if (!CabinetExpected()) continue;

        // The reader hands the library only what holds: the tables' lie is
        // blamed on the cabinet, a size's on its entry; both fail the run.
        want.assign(c.at && c.past < 0, "25108 lying.cab");
        // A cut-short cabinet gives the reader nothing. Otherwise each sound record ends "ok",
        // except the one whose bytes run past its folder, which gets 25108 and then "fail".
        for (size_t i = 0; i < c.sound && c.usable && !c.cutShort; ++i)
            for (const char* e : int(i) == c.past ? std::vector{"25108 ", "fail "} : std::vector{"ok "})
                want.push_back(e + kThree[i]);
        for (bool test : {false, true}) {
            SCOPED_TRACE(test ? "tested" : "extracted");
            TUnCAB r;
            r.OnError = said;
            r.OnEnd = [&](TObject*, const std::string& FN, bool pass) {
                seen.push_back((pass ? "ok " : "fail ") + ExtractFileName(FN));
            };
            r.SetArchiveFile(path);
            r.SetExtractDir(Join(dir, "out"));
            r.FileSpec() = {"*.*"};
            seen.clear();
            EXPECT_NO_THROW(test ? r.Test() : r.Extract());
            EXPECT_EQ(seen, want);
        }
        // Only "ok" entries start with 'o', so the written count is the number of files that may
        // be in the out folder, which only the extracting pass fills.
        const auto written = std::count_if(want.begin(), want.end(), [](const std::string& e) { return e[0] == 'o'; });
        EXPECT_EQ(Tree(Join(dir, "out")).size(), size_t(written));
    }
}

// ---- writing ------------------------------------------------------------------------------

TEST(CabWriter, PropertiesClampAndCompressionWords) {
    TMakeCAB w;
    EXPECT_EQ(w.CompressMethod(), cmMsZip);
    EXPECT_EQ(w.DefaultExt(), ".CAB");
    // The LZX level is clamped to 15..21, so 10 becomes 15 and 30 becomes 21.
    w.SetLzxLevel(10);
    EXPECT_EQ(w.LzxLevel(), 15);
    w.SetLzxLevel(30);
    EXPECT_EQ(w.LzxLevel(), 21);
    // The Quantum level rises from 0 to 1 and memory from 9 to 10. The 21 and 7 that follow feed
    // the Quantum words in the table.
    w.SetQuantumLevel(0);
    EXPECT_EQ(w.QuantumLevel(), 1);
    w.SetQuantumMemory(9);
    EXPECT_EQ(w.QuantumMemory(), 10);
    w.SetQuantumMemory(21);
    w.SetQuantumLevel(7);
    // The default Quantum type.
    EXPECT_EQ(w.QuantumType(), ctMsZip);
    struct Word {
        TCompressMethod method;
        TCompressionType quantumType;  // read for cmQuantum only
        uint16_t word;
        uint16_t code;  // the method code an entry is described with
    };
    // For LZX the high byte is the level, 21 = 0x15. For Quantum it is the memory, 21 = 0x15, then
    // the level 7, then a low nibble of 0, 1 or 3 for the type. Entry method codes come out as 0,
    // 1 or 2 instead.
    const Word words[] = {
        {cmStore, ctLzx, 0, 0},          {cmMsZip, ctLzx, 1, 1},          {cmLzx, ctStore, 0x1503, 2},
        {cmQuantum, ctStore, 0x1570, 0}, {cmQuantum, ctMsZip, 0x1571, 1}, {cmQuantum, ctLzx, 0x1573, 2},
    };
    for (const Word& c : words) {
        SCOPED_TRACE(::testing::Message() << int(c.method) << " " << int(c.quantumType));
        w.SetCompressMethod(c.method);
        w.SetQuantumType(c.quantumType);
        EXPECT_EQ(w.CompressionWord(), c.word);
        EXPECT_EQ(w.EntryMethodCode(), c.code);
    }
    w.SetQuantumLevel(3);
    w.SetQuantumMemory(16);
    w.SetQuantumType(ctMsZip);
    // Memory 16 is 0x10, level 3 the next nibble, and the MS-ZIP type 1 the low one, which gives
    // 0x1031.
    EXPECT_EQ(w.CompressionWord(), 0x1031);
    w.SetCompressMethod(cmDeflate);  // not a cabinet method: refused
    EXPECT_EQ(w.CompressMethod(), cmQuantum);
}

// Packs files from the fixture input folder, subfolders included, under the given specs. Returns
// the packed count, or -1 when a library exception ended the run.
int WriteCab(TMakeCAB& w, const std::string& archive, std::vector<std::string> spec, Outcome& run) {
    run.Watch(w);
    w.SetArchiveFile(archive);
    w.SetDefaultDir(Fixture("in"));
    w.SetRecurseDirs(true);
    w.FileSpec() = std::move(spec);
    return run.Catch([&] { return w.Compress(); });
}

TEST(CabWriter, EveryMethodReadsBackAsWritten) {
    NEED_CABINET();
    for (TCompressMethod m : {cmStore, cmMsZip, cmLzx, cmQuantum}) {
        SCOPED_TRACE(int(m));
        const std::string dir = ScratchDir("cab_roundtrip");
        const std::string archive = Join(dir, "round.cab");
        TMakeCAB w;
        w.SetCompressMethod(m);
        Outcome run;
        EXPECT_EQ(WriteCab(w, archive, {"*.*"}, run), 4);
        EXPECT_TRUE(run.errors.empty());
        // Nothing but the cabinet is left beside it.
        std::map<std::string, std::string> left = Tree(dir);
        EXPECT_EQ(left.size(), 1u);
        TUnCAB r;
        Outcome back;
        const std::string out = Join(dir, "out");
        EXPECT_EQ(Extract(r, archive, out, back), 4);
        EXPECT_EQ(Tree(out), Tree(Fixture("in")));
    }
}

TEST(CabWriter, SkippedFilesAndNamesAndAttributes) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_skip");
    const std::string archive = Join(dir, "some.cab");
    TMakeCAB w;
    Outcome run;
    w.OnBegin = [](TObject*, const std::string& FN, int, bool& extract) {
        // Skipping big.bin in OnBegin leaves three of the four fixture files to pack.
        extract = ExtractFileName(FN) != "big.bin";
    };
    std::vector<std::string> read;
    w.OnRead = [&](TObject*, int, int) { read.push_back(w.EntryInfo.FileName); };
    int timed = 0;
    w.OnElapsedTime = [&](TObject*, float) { ++timed; };
    EXPECT_EQ(WriteCab(w, archive, {"*.*"}, run), 3);
    EXPECT_EQ(timed, 1);  // once a run, as every writer tells it
    std::sort(read.begin(), read.end());
    // Entry names use backslashes for subfolders, and OnRead fires once for each packed file.
    EXPECT_EQ(read, (std::vector<std::string>{"about.txt", "hello.txt", "sub\\nested.txt"}));
    TUnCAB r;
    Outcome back;
    const std::string out = Join(dir, "out");
    EXPECT_EQ(Extract(r, archive, out, back), 3);
    EXPECT_EQ(Tree(out).count("big.bin"), 0u);
}

TEST(CabWriter, AFailedRunLeavesTheOldCabinetAsItWas) {
    NEED_CABINET();
    const std::string dir = ScratchDir("cab_failed");
    const std::string archive = Join(dir, "keep.cab");
    WriteAll(archive, ReadAll(Fixture("mszip.cab")));
    TMakeCAB w;
    Outcome run;
    w.OnBegin = [](TObject*, const std::string&, int count, bool&) {
        // The throw leaves WriteCab uncaught, since Catch passes std::runtime_error through. The
        // old cabinet must come out byte for byte as it was, with nothing left beside it.
        if (count == 2) throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(WriteCab(w, archive, {"*.*"}, run), std::runtime_error);
    EXPECT_EQ(ReadAll(archive), ReadAll(Fixture("mszip.cab")));
    EXPECT_EQ(Tree(dir).size(), 1u);

}

TEST(CabWriter, AReadOnlyCabinetIsReplacedOnlyWhenTheHandlerSaysSo) {
    NEED_CABINET();
    struct Case {
        const char* name;
        bool handler;  // OnNonWriteableArchive is assigned
        bool answer;   // what it answers
        std::vector<int> errors;
        bool replaced;
    };
    const Case cases[] = {
        {"nobody to ask", false, false, {25136}, false},  // said, and the run ends
        {"no", true, false, {}, false},                   // the run ends without more said
        {"yes", true, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = ScratchDir("cab_readonly");
        const std::string archive = Join(dir, "locked.cab");
        WriteAll(archive, ReadAll(Fixture("mszip.cab")));
        ASSERT_TRUE(os::SetAttributes(archive, os::faReadOnly));
        TMakeCAB w;
        Outcome run;
        int asked = 0;
        if (c.handler)
            w.OnNonWriteableArchive = [&](TObject*, const std::string& name, bool& write) {
                ++asked;
                EXPECT_EQ(ExtractFileName(name), "locked.cab");
                // The handler is asked with write starting false, and whatever it sets decides
                // whether the cabinet is replaced.
                EXPECT_FALSE(write);
                write = c.answer;
            };
        EXPECT_EQ(WriteCab(w, archive, {"hello.txt"}, run), c.replaced ? 1 : 0);
        EXPECT_EQ(run.raised, 0);
        EXPECT_EQ(run.errors, c.errors);
        EXPECT_EQ(asked, c.handler ? 1 : 0);
        EXPECT_EQ(ReadAll(archive) == ReadAll(Fixture("mszip.cab")), !c.replaced);
        EXPECT_EQ(Tree(dir).size(), 1u);
        // Drops the read-only attribute again before the replaced cabinet is read back and the
        // folder is reused.
        os::SetAttributes(archive, os::faArchive);
        if (!c.replaced) continue;
        TUnCAB r;
        Outcome back;
        EXPECT_EQ(Extract(r, archive, Join(dir, "out"), back), 1);
    }
}

TEST(CabWriter, EntriesAreDescribedWithTheMethodCodeOfTheirMethod) {
    NEED_CABINET();
    struct Case {
        TCompressMethod method;
        TCompressionType quantumType;
        uint16_t code;
        const char* name;
    };
    // The code follows the method, except under Quantum, where it follows the Quantum type. The
    // name stays "Quantum" for every type.
    const Case cases[] = {
        {cmStore, ctMsZip, 0, "Stored"},   {cmMsZip, ctMsZip, 1, "MsZIP"},     {cmLzx, ctMsZip, 2, "Lzx"},
        {cmQuantum, ctStore, 0, "Quantum"}, {cmQuantum, ctMsZip, 1, "Quantum"}, {cmQuantum, ctLzx, 2, "Quantum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.method) << " " << int(c.quantumType));
        const std::string dir = ScratchDir("cab_codes");
        TMakeCAB w;
        w.SetCompressMethod(c.method);
        w.SetQuantumType(c.quantumType);
        std::vector<std::pair<uint16_t, std::string>> described;
        w.OnRead = [&](TObject*, int, int) { described.emplace_back(w.EntryInfo.MethodCode, w.EntryInfo.MethodName); };
        Outcome run;
        EXPECT_EQ(WriteCab(w, Join(dir, "codes.cab"), {"hello.txt"}, run), 1);
        EXPECT_EQ(described, (std::vector<std::pair<uint16_t, std::string>>{{c.code, c.name}}));
        // Whatever the library makes of the word, the cabinet reads back.
        TUnCAB r;
        Outcome back;
        EXPECT_EQ(Extract(r, Join(dir, "codes.cab"), Join(dir, "out"), back), 1);
        EXPECT_EQ(ReadAll(Join(Join(dir, "out"), "hello.txt")), ReadAll(Fixture(Join("in", "hello.txt"))));
    }
}

TEST(CabWriter, TheLibrarysTemporaryNamesAreTakenUntilItWritesThem) {
    // A name handed over free could be taken before the library makes its
    // file: it is handed over as a file of ours, gone when the run is over.
    const std::string dir = ScratchDir("cab_temps"), temps = Join(dir, "tmp");
    os::DirCreate(temps);
    TMakeCAB w;
    w.SetTempDir(temps);
    // The temporary name is handed out as an existing file in the chosen folder. After a full run
    // that folder must be empty.
    EXPECT_TRUE(os::FileExists(w.GetTempFileName()));
    if (!CabinetExpected()) return;
    Outcome run;
    EXPECT_EQ(WriteCab(w, Join(dir, "temps.cab"), {"*.*"}, run), 4);
    EXPECT_TRUE(Tree(temps).empty());
}

// A copy of the peer fixtures' sources, for a run that may delete them.
std::string CopyOfSources(const std::string& dir) {
    const std::string src = Join(dir, "src");
    os::DirCreate(src);
    os::DirCreate(Join(src, "sub"));
    for (const auto& [name, bytes] : Tree(Fixture("in"))) {
        std::string path = name;
        // Tree keys use '/', so they are turned into the platform separator before writing.
        std::replace(path.begin(), path.end(), '/', os::PathSeparator());
        WriteAll(Join(src, path), bytes);
    }
    return src;
}

TEST(CabWriter, MoveDeletesTheSourcesTheWholeCabinetHolds) {
    NEED_CABINET();
    for (bool verify : {true, false}) {
        SCOPED_TRACE(verify ? "verified" : "not verified");
        const std::string dir = ScratchDir(verify ? "cab_move_verified" : "cab_move");
        const std::string src = CopyOfSources(dir);
        const std::string archive = Join(dir, "moved.cab");
        const auto sources = Tree(src);
        TMakeCAB w;
        w.SetSwitch(swMove);
        // Deletion after a move happens once the whole cabinet is written. The loop runs it both
        // with and without verification first.
        w.SetDeleteOptions(doFinal);
        w.SetVerifyBeforeDelete(verify);
        // A file left out stays where it is.
        w.OnBegin = [](TObject*, const std::string& FN, int, bool& extract) {
            extract = ExtractFileName(FN) != "hello.txt";
        };
        Outcome run;
        run.Watch(w);
        w.SetArchiveFile(archive);
        w.SetDefaultDir(src);
        w.SetRecurseDirs(true);
        w.FileSpec() = {"*.*"};
        EXPECT_EQ(run.Catch([&] { return w.Compress(); }), 3);
        EXPECT_TRUE(w.Success());
        EXPECT_TRUE(run.errors.empty());
        // Only the file that OnBegin left out remains among the sources. Everything packed was
        // deleted.
        EXPECT_EQ(Tree(src), (std::map<std::string, std::string>{{"hello.txt", sources.at("hello.txt")}}));

        // The cabinet holds what went, byte for byte, and nothing else is
        // left beside it.
        std::map<std::string, std::string> left = Tree(dir);
        // Drops every entry under "src/", so only what sits beside the cabinet is counted.
        for (auto it = left.begin(); it != left.end();) it = it->first.rfind("src/", 0) == 0 ? left.erase(it) : ++it;
        EXPECT_EQ(left.size(), 1u);
        EXPECT_EQ(left.count("moved.cab"), 1u);
        TUnCAB r;
        Outcome back;
        const std::string out = Join(dir, "out");
        EXPECT_EQ(Extract(r, archive, out, back), 3);
        // The cabinet must hold the three moved files exactly, and nothing of the one left out.
        auto expected = sources;
        expected.erase("hello.txt");
        EXPECT_EQ(Tree(out), expected);
    }
}

}  // namespace
}  // namespace bramble
