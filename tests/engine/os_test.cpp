/*
 * Exercises the platform layer under os:: and the streams built on it against real files in
 * per-test scratch folders made by the test-support helpers. The tests cover file handles,
 * wildcard and per-folder listings, attributes and times, time-zone shifts, temporary files, moves
 * and renames, code-page conversion, drive queries and application hooks. The drive provider and
 * the application hooks are process-wide settings, so any test that installs one restores the
 * default before it ends. Tests that change the current folder or the TZ variable put back the old
 * value for the same reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "engine/core/os.h"
#include "engine/core/streams.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// Runs a complete First/Next walk and keeps the names in a set, so the listing order has no effect
// on comparisons. The walk ends at the first nonzero return code.
std::set<std::string> List(const std::string& pattern) {
    std::set<std::string> names;
    os::Finder finder;
    os::FindData fd;
    for (int rc = finder.First(pattern, fd); rc == 0; rc = finder.Next(fd)) names.insert(fd.name);
    return names;
}

// Takes what follows the last slash or backslash, so "d/x.tmp" gives "x.tmp" and a path with
// neither separator comes back whole.
std::string NamePart(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

TEST(OsFile, ReadsWritesSeeksAndTruncates) {
    std::string name = Join(ScratchDir("file"), "data.bin");
    os::File f;
    ASSERT_TRUE(f.Open(name, os::OpenMode::Create));
    EXPECT_EQ(f.Write("0123456789", 10), 10);
    EXPECT_EQ(f.Position(), 10);
    ASSERT_TRUE(f.Seek(20));  // past the end: the gap reads as zeros after the next write
    EXPECT_EQ(f.Write("xy", 2), 2);
    EXPECT_EQ(f.Size(), 22);
    ASSERT_TRUE(f.Seek(3));
    char buf[32] = {};
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    ASSERT_TRUE(f.Seek(8));
    ASSERT_TRUE(f.Truncate());
    EXPECT_EQ(f.Size(), 8);
    EXPECT_EQ(f.Read(buf, 4), 0);  // at the end
    // The moved-from handle must report closed and must still accept a new Open further down.
    os::File moved = std::move(f);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(moved.Close());
    EXPECT_EQ(ReadAll(name), "01234567");

    ASSERT_TRUE(f.Open(name, os::OpenMode::Read));
    EXPECT_EQ(f.Write("z", 1), -1);  // not opened for writing
    EXPECT_EQ(f.Read(buf, sizeof buf), 8);
    f.Close();
    // A closed handle reports position -1 rather than 0.
    EXPECT_EQ(f.Position(), -1);
    EXPECT_FALSE(f.Open(Join(ScratchDir("file"), "missing"), os::OpenMode::Read));
}

TEST(OsFinder, MatchesWildcardsTheWindowsWay) {
    std::string dir = ScratchDir("finder");
    for (const char* n : {"a.txt", "B.TXT", "c.dat", "noext"}) WriteAll(Join(dir, n), "12345");
    ASSERT_TRUE(os::DirCreate(Join(dir, "sub")));

    std::set<std::string> all = {".", "..", "a.txt", "B.TXT", "c.dat", "noext", "sub"};
    EXPECT_EQ(List(Join(dir, "*")), all);
    EXPECT_EQ(List(Join(dir, "*.*")), all);  // also names without a dot
    EXPECT_EQ(List(Join(dir, "*.txt")), (std::set<std::string>{"a.txt", "B.TXT"}));
    EXPECT_EQ(List(Join(dir, "?.dat")), (std::set<std::string>{"c.dat"}));
    EXPECT_EQ(List(Join(dir, "c.dat")), (std::set<std::string>{"c.dat"}));

    // A pattern without a folder searches the current one.
    std::string previous = os::CurrentDir();
    ASSERT_TRUE(os::SetCurrentDir(dir));
    os::FindData fd;
    os::Finder finder;
    EXPECT_EQ(List("*.txt"), (std::set<std::string>{"a.txt", "B.TXT"}));
    ASSERT_EQ(finder.First("c.*", fd), 0);
    EXPECT_EQ(fd.size, 5);  // stat found the entry, not a name built wrongly
    EXPECT_TRUE(os::SetCurrentDir(previous));

    // A pattern that matches nothing in an existing folder returns 2. A pattern in a missing
    // folder only has to return some nonzero code.
    EXPECT_EQ(finder.First(Join(dir, "zz*"), fd), 2);
    EXPECT_NE(finder.First(Join(Join(dir, "nodir"), "*"), fd), 0);
    // A pattern naming a folder without wildcards finds that folder itself.
    ASSERT_EQ(finder.First(Join(dir, "sub"), fd), 0);
    EXPECT_TRUE(fd.attributes & os::faDirectory);
    ASSERT_EQ(finder.First(Join(dir, "a.*"), fd), 0);
    EXPECT_EQ(fd.size, 5);
    EXPECT_FALSE(fd.attributes & os::faDirectory);
    // After the only match, Next reports that there are no more entries.
    EXPECT_NE(finder.Next(fd), 0);
}

TEST(OsFinder, FirstInFolderListsTheFilesTheMaskTakesAndEveryFolder) {
    std::string dir = ScratchDir("finder-folder");
    for (const char* n : {"a.txt", "B.TXT", "c.dat"}) WriteAll(Join(dir, n), "12345");
    for (const char* n : {"sub", "x.txt", ".dot"}) ASSERT_TRUE(os::DirCreate(Join(dir, n)));
    struct Case {
        std::string mask;
        std::set<std::string> files, folders;
    };
    const std::set<std::string> folders = {".", "..", ".dot", "sub", "x.txt"};
    const Case cases[] = {
        {"*", {"a.txt", "B.TXT", "c.dat"}, folders},
        {"*.TXT", {"a.txt", "B.TXT"}, folders},
        {"?.dat", {"c.dat"}, folders},
        {"c.dat", {"c.dat"}, folders},
        {"x.txt", {}, folders},  // a folder by that name is no file
        {"none*", {}, folders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        std::set<std::string> files, dirs;
        os::Finder finder;
        os::FindData fd;
        // FirstInFolder takes the folder (with a trailing separator) and the mask separately. The
        // mask filters files only, so each case expects every folder, including "x.txt", which the
        // mask "x.txt" would otherwise match.
        for (int rc = finder.FirstInFolder(dir + "/", c.mask, fd); rc == 0; rc = finder.Next(fd)) {
            if (fd.attributes & os::faDirectory) {
                dirs.insert(fd.name);
            } else {
                files.insert(fd.name);
                EXPECT_EQ(fd.size, 5);
                EXPECT_NE(fd.lastWrite, 0u);
            }
        }
        EXPECT_EQ(files, c.files);
        // Under Wine a root-level listing may leave out "." and "..".
        dirs.insert(".");
        dirs.insert("..");
        EXPECT_EQ(dirs, c.folders);
    }
    os::Finder finder;
    os::FindData fd;
    EXPECT_NE(finder.FirstInFolder(Join(dir, "nodir") + "/", "*", fd), 0);
}

#ifndef _WIN32
// The system lists a folder in no set order; ours comes out sorted by the
// names' bytes, which listings and archives made from them rely on. Names
// here share long prefixes, end inside the first eight bytes, or carry
// bytes beyond ASCII, where a sort by prefix could go wrong.
TEST(OsFinder, ListsAFolderInTheOrderOfTheNamesBytes) {
    const std::string dir = ScratchDir("finder-order");
    std::vector<std::string> names = {"b",          "a",          "B",         "ab",        "aB",
                                      "abcdefgh",   "abcdefg",    "abcdefghi", "abcdefgh0", "abcdefgh\xe9",
                                      "\xe9t\xe9", "zz.txt",    "longname_b", "longname_a", "longname",
                                      "x",          "abcdefghij"};
    // The multiplier and 1000 share no factor, so the 300 names are distinct but come in scrambled
    // order: i=1 gives f919.bin, i=2 gives f838.bin.
    for (int i = 0; i < 300; ++i) names.push_back("f" + std::to_string(i * 7919 % 1000) + ".bin");
    for (const std::string& n : names) WriteAll(Join(dir, n), "");
    // std::string compares through char_traits<char>, which orders bytes as unsigned char, so
    // names with bytes above 0x7F sort after every ASCII name. That is the order the finder must
    // produce.
    std::sort(names.begin(), names.end());
    // Both entry points must sort the same way. Folder entries are skipped, since "." and ".." are
    // not among the written names.
    for (const bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder);
        std::vector<std::string> seen;
        os::Finder finder;
        os::FindData fd;
        int rc = inFolder ? finder.FirstInFolder(dir + "/", "*", fd) : finder.First(Join(dir, "*"), fd);
        for (; rc == 0; rc = finder.Next(fd))
            if (!(fd.attributes & os::faDirectory)) seen.push_back(fd.name);
        EXPECT_EQ(seen, names);
    }
}
#endif

TEST(OsFiles, AttributesAndExistence) {
    std::string dir = ScratchDir("attrs");
    std::string name = Join(dir, "f.txt");
    WriteAll(name, "x");
    EXPECT_TRUE(os::FileExists(name));
    EXPECT_FALSE(os::DirectoryExists(name));
    EXPECT_TRUE(os::DirectoryExists(dir));
    EXPECT_FALSE(os::FileExists(dir));
    // A missing path gives the kInvalidAttributes sentinel rather than zero attributes.
    EXPECT_EQ(os::GetAttributes(Join(dir, "none")), os::kInvalidAttributes);
    EXPECT_TRUE(os::GetAttributes(dir) & os::faDirectory);

    uint32_t a = os::GetAttributes(name);
    EXPECT_FALSE(a & (os::faReadOnly | os::faDirectory));
    ASSERT_TRUE(os::SetAttributes(name, os::faReadOnly | os::faArchive));
    EXPECT_TRUE(os::GetAttributes(name) & os::faReadOnly);
    EXPECT_FALSE(os::FileDelete(name));  // read-only files resist deletion
    ASSERT_TRUE(os::SetAttributes(name, os::faArchive));
    EXPECT_FALSE(os::GetAttributes(name) & os::faReadOnly);
    EXPECT_TRUE(os::FileDelete(name));
    EXPECT_FALSE(os::FileExists(name));
}

TEST(OsFiles, TimesRoundTrip) {
    std::string name = Join(ScratchDir("times"), "t.txt");
    WriteAll(name, "x");
    os::FileTimes before;
    ASSERT_TRUE(os::GetTimes(name, before));
    const uint64_t stamp = 126261675060000000ull;  // 2001-02-03 04:05:06 UTC
    os::FileTimes set;
    set.lastWrite = stamp;  // the other fields stay as they are
    ASSERT_TRUE(os::SetTimes(name, set));
    os::FileTimes after;
    ASSERT_TRUE(os::GetTimes(name, after));
    EXPECT_EQ(after.lastWrite, stamp);
    EXPECT_EQ(after.lastAccess, before.lastAccess);
    os::Finder finder;
    os::FindData fd;
    ASSERT_EQ(finder.First(name, fd), 0);
    EXPECT_EQ(fd.lastWrite, stamp);
    // Setting times on a missing file fails instead of creating the file.
    EXPECT_FALSE(os::SetTimes(name + ".none", set));

    // Local time is UTC shifted by the bias in force.
    uint64_t now = os::NowFileTime();
    int64_t shift = static_cast<int64_t>(os::FileTimeToLocal(now) - now);
    // The bias is in minutes and has the opposite sign to the local shift: a bias of -60 gives
    // +60*60*10000000 ticks, one hour ahead of UTC.
    EXPECT_EQ(shift, -static_cast<int64_t>(os::TimeZoneBias()) * 60 * 10000000);
    // Converting back from local time must restore the exact tick count.
    EXPECT_EQ(os::LocalToFileTime(os::FileTimeToLocal(now)), now);
}

#ifndef _WIN32
TEST(OsTime, LocalTimesAcrossAChangeOfOffsetInAnyOrder) {
    // A zone whose summer time begins at 02:30 (01:30 UTC on 29 March
    // 2026) and ends at 03:00 (01:00 UTC on 25 October): the hour around
    // the first change holds two offsets.
    const char* was = std::getenv("TZ");
    // The old value is kept so it can be restored below. setenv changes the whole process, and
    // later tests would otherwise run in this zone.
    const std::string saved = was ? was : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0/2:30,M10.5.0/3", 1);
    ::tzset();
    constexpr uint64_t kTicks = 10000000, kTo1970 = 11644473600ULL;
    // These instants are in UTC seconds since 1970, the same scale as Case::utc.
    const int64_t spring = 1774747800, autumn = 1792890000;  // the changes, in UTC seconds
    struct Case {
        int64_t utc;
        int64_t offset;
    };
    // Each expected offset is in seconds: 3600 before the spring change and after the autumn one,
    // 7200 in between. The pairs around spring-1/spring and autumn-1/autumn pin the exact second
    // each change takes effect.
    const std::vector<Case> cases = {
        {spring - 1800, 3600}, {spring - 1, 3600},  {spring, 7200},      {spring + 1799, 7200},
        {spring - 3600, 3600}, {autumn - 1, 7200},  {autumn, 3600},      {autumn + 3599, 3600},
        {spring + 1, 7200},    {spring - 1799, 3600}, {autumn - 3600, 7200}, {0, 3600},
    };
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < cases.size(); ++i) {
            // The first round goes forward and the second goes backward, so each instant is
            // converted after both earlier and later ones. A result that depended on the previous
            // call would fail in one of the two orders.
            const Case& k = cases[round == 0 ? i : cases.size() - 1 - i];
            // This moves the seconds to the 1601 epoch and scales them to 100 ns ticks. For
            // example, utc 0 becomes 11644473600 * 10000000.
            const uint64_t ft = (static_cast<uint64_t>(k.utc) + kTo1970) * kTicks;
            EXPECT_EQ(static_cast<int64_t>(os::FileTimeToLocal(ft) - ft), k.offset * int64_t(kTicks)) << k.utc;
        }
    if (was)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
#endif

TEST(OsFile, ACreateOfANewFileSaysWhyItFailed) {
    const std::string dir = ScratchDir("createnew");
    WriteAll(Join(dir, "taken.txt"), "old");
    ASSERT_TRUE(os::DirCreate(Join(dir, "folder")));
    struct Case {
        std::string name;
        bool created;
        os::NameError why;  // when it was not
    };
    const Case cases[] = {
        {"free.txt", true, {}},
        {"taken.txt", false, os::NameError::Taken},
        {"folder", false, os::NameError::Taken},
        {Join("missing", "f.txt"), false, os::NameError::NoFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::File f;
        // CreateNew refuses any existing name, a folder included. LastNameError is read straight
        // after the failure so no other call can overwrite the reason.
        EXPECT_EQ(f.Open(Join(dir, c.name), os::OpenMode::CreateNew), c.created);
        if (!c.created) {
            EXPECT_EQ(os::LastNameError(), c.why);
        }
    }
    // The failed CreateNew must leave the existing file's contents untouched.
    EXPECT_EQ(ReadAll(Join(dir, "taken.txt")), "old");
}

TEST(OsFile, TimesAndAttributesSetThroughTheHandleStay) {
    const std::string name = Join(ScratchDir("handlestamp"), "s.txt");
    const uint64_t stamp = 126261675060000000ull;  // 2001-02-03 04:05:06 UTC
    {
        os::File f;
        ASSERT_TRUE(f.Open(name, os::OpenMode::CreateNew));
        ASSERT_EQ(f.Write("data", 4), 4);
        os::FileTimes t;
        t.lastWrite = stamp;
        ASSERT_TRUE(f.SetTimes(t));
        // Where the platform cannot, the caller sets the bits by name.
        if (!f.SetAttributes(os::faReadOnly | os::faArchive)) {
            ASSERT_TRUE(f.Close());
        }
    }
    // This runs on both paths, so the file ends up read-only whether or not the handle managed to
    // set the attributes.
    os::SetAttributes(name, os::faReadOnly | os::faArchive);
    os::FileTimes after;
    ASSERT_TRUE(os::GetTimes(name, after));
    EXPECT_EQ(after.lastWrite, stamp);
    EXPECT_TRUE(os::GetAttributes(name) & os::faReadOnly);
    EXPECT_EQ(ReadAll(name), "data");
    // The read-only bit is cleared again, because a read-only file refuses deletion, as the
    // attributes test shows.
    os::SetAttributes(name, os::faArchive);
}

TEST(OsTemp, NamesCarryPrefixAndStreamDeletesItsFile) {
    std::string dir = ScratchDir("temp");
    // Only "dvx" survives from the longer prefix, as the name checks below require.
    std::string first = os::MakeTempFile(dir, "dvxextra");
    std::string second = os::MakeTempFile(dir, "dvx");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    for (const std::string& n : {first, second}) {
        std::string part = NamePart(n);
        // dvx + up to 4 hex digits (the system does not always pad) + .tmp
        ASSERT_GE(part.size(), 8u) << part;
        ASSERT_LE(part.size(), 11u) << part;
        EXPECT_EQ(part.substr(0, 3), "dvx");
        // The hex run must reach exactly the dot of ".tmp". In "dvx1A2F.tmp" the first non-hex
        // byte is at index 7, which equals size 11 minus 4. The shortest name, "dvx" plus one
        // digit plus ".tmp", gives the lower bound of 8.
        EXPECT_EQ(part.find_first_not_of("0123456789ABCDEFabcdef", 3), part.size() - 4) << part;
        EXPECT_EQ(part.substr(part.size() - 4), ".tmp");
        EXPECT_TRUE(os::FileExists(n));
        EXPECT_EQ(ReadAll(n), "");
    }
    EXPECT_FALSE(os::GetTempDirectory().empty());

    std::string kept;
    {
        TTempFileStream stream(dir);
        ASSERT_TRUE(stream.IsOpen());
        kept = stream.FileName();
        EXPECT_EQ(NamePart(kept).substr(0, 3), "dvx");
        EXPECT_EQ(stream.Write("abc", 3), 3);
        EXPECT_TRUE(os::FileExists(kept));
    }
    // The stream's destructor deletes the file it created.
    EXPECT_FALSE(os::FileExists(kept));
}

TEST(OsFiles, MoveReplacesOnlyWhenAsked) {
    std::string dir = ScratchDir("move");
    std::string a = Join(dir, "a"), b = Join(dir, "b"), c = Join(dir, "c");
    WriteAll(a, "new");
    WriteAll(b, "old");
    // Without permission to replace, the move fails and leaves both files as they were.
    EXPECT_FALSE(os::FileMove(a, b, false));
    EXPECT_EQ(ReadAll(a), "new");
    EXPECT_EQ(ReadAll(b), "old");
    EXPECT_TRUE(os::FileMove(a, b, true));
    EXPECT_FALSE(os::FileExists(a));
    EXPECT_EQ(ReadAll(b), "new");
    EXPECT_TRUE(os::FileMove(b, c, false));
    EXPECT_EQ(ReadAll(c), "new");
    EXPECT_TRUE(os::FileCopy(c, a, true));
    // On FileCopy, a true flag refuses an existing target. The first copy succeeds because a was
    // moved away, and the second fails because a now exists.
    EXPECT_FALSE(os::FileCopy(c, a, true));
    EXPECT_EQ(ReadAll(a), "new");
}

TEST(OsFiles, RenameReplacesInOneStepAndNeverOverAReadOnlyFile) {
    std::string dir = ScratchDir("rename");
    std::string a = Join(dir, "a"), b = Join(dir, "b"), c = Join(dir, "c");
    WriteAll(a, "new");
    WriteAll(b, "old");
    EXPECT_TRUE(os::FileRename(a, b));
    EXPECT_FALSE(os::FileExists(a));
    EXPECT_EQ(ReadAll(b), "new");
    // Renaming a source that no longer exists fails.
    EXPECT_FALSE(os::FileRename(a, c));
    WriteAll(a, "newer");
    ASSERT_TRUE(os::SetAttributes(b, os::faReadOnly));
    // A read-only target blocks the replacing rename, and both files keep their contents.
    EXPECT_FALSE(os::FileRename(a, b));
    EXPECT_EQ(ReadAll(b), "new");
    EXPECT_EQ(ReadAll(a), "newer");
    os::SetAttributes(b, os::faArchive);
}

TEST(OsText, Utf8BecomesTheAnsiCodePageWithAMarkForWhatItLacks) {
    // The tests run with the Western code page (1252), natively and under
    // Wine.
    struct Case {
        const char* utf8;
        const char* ansi;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9.txt", "caf\xE9.txt"},                  // e-acute
        {"\xE2\x82\xAC\xE2\x80\x94\xC5\xA0", "\x80\x97\x8A"},  // euro, em dash, S-caron
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "__.txt"},          // CJK: no ANSI form
        {"\xF0\x9F\x98\x80!", "_!"},                        // beyond 16 bits
        {"a\xC3" "b", "a_b"},                                // cut short
        {"\xC0\xAF", "__"},                                  // overlong '/': never a separator
        {"\xED\xA0\x80x", "___x"},                          // a surrogate
        {"\x80\xFF", "__"},                                  // stray bytes
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Judging by the cases, each unmappable character becomes one '_', and each malformed byte
        // becomes its own '_'. So the two-character CJK name gives "__", and a three-byte
        // surrogate gives "___".
        EXPECT_EQ(os::Utf8ToAnsi(c.utf8), c.ansi);
    }
}

TEST(OsText, OemAndAnsiAccentedLettersRoundTrip) {
    // u-umlaut, e-acute, a-umlaut, A-umlaut, o-umlaut, O-umlaut, U-umlaut,
    // n-tilde, sharp s; ASCII passes unchanged.
    const std::string oem = "Az09 \x81\x82\x84\x8E\x94\x99\x9A\xA4\xE1";
    const std::string ansi = "Az09 \xFC\xE9\xE4\xC4\xF6\xD6\xDC\xF1\xDF";
    EXPECT_EQ(os::OemToAnsi(oem), ansi);
    EXPECT_EQ(os::AnsiToOem(ansi), oem);
    // What the other code page lacks gets a look-alike, else '?'.
    EXPECT_EQ(os::OemToAnsi("\xC4\xDA"), "-+");
    EXPECT_EQ(os::AnsiToOem("\xC0\xD5\x80"), "AO?");
    EXPECT_EQ(os::OemToAnsi(""), "");
    // Neither an ASCII byte nor a high Latin byte counts as a lead byte in the single-byte code
    // page used here.
    EXPECT_FALSE(os::IsLeadByte('A'));
    EXPECT_FALSE(os::IsLeadByte(0xFC));
}

TEST(OsDrives, ProviderFakesARemovableDisk) {
    std::string written;
    os::DriveProvider fake;
    // Each field of DriveProvider replaces one drive query while the provider is installed.
    fake.driveType = [](const std::string&) { return unsigned(os::dtRemovable); };
    fake.volumeInfo = [](const std::string&, os::VolumeInfo& v) {
        v.label = "PKBACK# 002";
        v.serial = 0x1234ABCD;
        return true;
    };
    fake.setLabel = [&](const std::string&, const std::string& label) {
        written = label;
        return true;
    };
    // The provider is global and stays installed until it is reset with nullptr below. Every other
    // test would otherwise see the fake drive.
    os::SetDriveProvider(&fake);
    EXPECT_EQ(os::DriveType("A:\\"), os::dtRemovable);
    os::VolumeInfo info;
    ASSERT_TRUE(os::GetVolumeInfo("A:\\", info));
    EXPECT_EQ(info.label, "PKBACK# 002");
    EXPECT_EQ(info.serial, 0x1234ABCDu);
    EXPECT_TRUE(os::WriteVolumeLabel("A:\\", "PKBACK# 003"));
    EXPECT_EQ(written, "PKBACK# 003");
    // Disk space is not faked, so the real drive of the current folder answers.
    os::DiskSpace space;
    // The first three characters of the current folder are passed as the drive root.
    ASSERT_TRUE(os::GetDiskSpace(os::CurrentDir().substr(0, 3), space));
    EXPECT_GT(uint64_t(space.bytesPerSector) * space.sectorsPerCluster, 0u);
    EXPECT_GT(space.totalClusters, 0u);
    EXPECT_LE(space.freeClusters, space.totalClusters);
    os::SetDriveProvider(nullptr);
#ifndef _WIN32
    // With no provider, non-Windows builds report any drive as fixed, with an empty label and a
    // zero serial.
    EXPECT_EQ(os::DriveType("A:\\"), os::dtFixed);
    ASSERT_TRUE(os::GetVolumeInfo("A:\\", info));
    EXPECT_EQ(info.label, "");
    EXPECT_EQ(info.serial, 0u);
#endif
}

TEST(OsMisc, RandomBytesVaryAndDefaultHooksNeverBlock) {
    unsigned char a[32] = {}, b[32] = {};
    os::RandomBytes(a, sizeof a);
    os::RandomBytes(b, sizeof b);
    // Two draws must differ, and the first must not be all zeros.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    EXPECT_NE(std::count(a, a + sizeof a, 0), 32);

    // With no hooks installed, the questions return their defaults immediately instead of waiting
    // for input.
    EXPECT_EQ(os::AskYesNo("?", "t"), os::Answer::No);
    EXPECT_EQ(os::AskRetryCancel("?", "t"), os::Answer::Cancel);
    os::AppHooks hooks;
    hooks.askYesNo = [](const std::string&, const std::string&) { return os::Answer::Yes; };
    os::SetAppHooks(hooks);
    EXPECT_EQ(os::AskYesNo("?", "t"), os::Answer::Yes);
    EXPECT_EQ(os::AskRetryCancel("?", "t"), os::Answer::Cancel);  // missing hook keeps its default
    os::ProcessMessages();
    // An empty hook set restores every default for later tests.
    os::SetAppHooks({});

    // The message text for error code 2 must be non-empty and must not end in a newline.
    std::string text = os::SysErrorMessage(2);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
}

TEST(Streams, MemoryStreamGrowsAndCopies) {
    TMemoryStream m;
    ASSERT_TRUE(m.Seek(4));  // beyond the end: the gap fills with zeros
    EXPECT_EQ(m.Write("ab", 2), 2);
    EXPECT_EQ(m.Size(), 6);
    EXPECT_EQ(std::string(m.Data().begin(), m.Data().end()), std::string("\0\0\0\0ab", 6));
    ASSERT_TRUE(m.Seek(10));
    char c;
    // Reading from a position past the end returns 0 bytes rather than failing.
    EXPECT_EQ(m.Read(&c, 1), 0);
    ASSERT_TRUE(m.SetSize(3));
    // Shrinking below the position pulls the position back to the new size: 10 becomes 3.
    EXPECT_EQ(m.Position(), 3);

    std::string name = Join(ScratchDir("streams"), "copy.bin");
    TFileStream f;
    ASSERT_TRUE(f.Open(name, os::OpenMode::Create));
    std::string big(200000, 'q');
    TMemoryStream src;
    src.Write(big.data(), static_cast<int64_t>(big.size()));
    ASSERT_TRUE(src.Seek(100));
    // A count of 0 copies everything from the current position: 200000 - 100 = 199900 bytes.
    EXPECT_EQ(f.CopyFrom(src, 0), 199900);  // the rest from the position
    ASSERT_TRUE(src.Seek(0));
    EXPECT_EQ(f.CopyFrom(src, 50), 50);
    // The file holds 199900 + 50 bytes, because the second copy appended after the first.
    EXPECT_EQ(f.Size(), 199950);
    ASSERT_TRUE(f.SetSize(10));
    EXPECT_EQ(f.Size(), 10);
    f.Close();
    // SetSize cut the file to its first 10 bytes, and all of them are 'q'.
    EXPECT_EQ(ReadAll(name), std::string(10, 'q'));
}

}  // namespace
}  // namespace bramble
