// The gzip/compress reader, the TAR reader and the gzip and TAR writers:
// against archives the peer tools made (tests/make-fixtures), against small
// TARs built here, and (natively) against the peers reading ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/lister/dovex.h"
#include "engine/core/crc.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/os.h"
#include "engine/readers/readers.h"
#include "engine/readers/ungzip.h"
#include "engine/readers/untar.h"
#include "engine/writers/gzip.h"
#include "engine/writers/tar.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::FixturesDir;
using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

constexpr int64_t kFixtureTime = 981173106;  // 2001-02-03 04:05:06 UTC, the fixtures' file times
// kTicks and kEpoch convert between os::FileTimes and Unix seconds. lastWrite counts kTicks units
// per second, starting kEpoch seconds before Unix time zero, so Unix second 0 is lastWrite
// 116444736000000000.
constexpr uint64_t kTicks = 10000000ULL;
constexpr uint64_t kEpoch = 11644473600ULL;

// Fixture paths resolve under FixturesDir(). Input reads one source file from its "in" folder
// whole, and GzFixture points into the "gztar" folder.
std::string Fixture(const std::string& name) { return Join(FixturesDir(), name); }
std::string Input(const std::string& name) { return ReadAll(Join(Fixture("in"), name)); }
std::string GzFixture(const std::string& name) { return Join(Fixture("gztar"), name); }

// Integer division drops the sub-second ticks, so lastWrite = (kFixtureTime + kEpoch) * kTicks + 5
// still gives kFixtureTime; -1 stands for times that could not be read.
int64_t UnixTimeOf(const std::string& path) {
    os::FileTimes t;
    if (!os::GetTimes(path, t)) return -1;
    return static_cast<int64_t>(t.lastWrite / kTicks) - static_cast<int64_t>(kEpoch);
}

// The inverse of UnixTimeOf, setting only the last-write time; the tests pass only seconds at or
// after Unix zero, which the unsigned cast needs.
void SetUnixTime(const std::string& path, int64_t seconds) {
    os::FileTimes t;
    t.lastWrite = (static_cast<uint64_t>(seconds) + kEpoch) * kTicks;
    ASSERT_TRUE(os::SetTimes(path, t));
}

// Reads four bytes as a little-endian value, the byte order of gzip's MTIME and ISIZE fields:
// bytes 01 02 03 04 give 0x04030201. The caller keeps at + 3 inside s.
uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// What one run reported.
struct Events {
    // Every id handed to OnError, followed by any code ExtractAll caught from a raise, in the
    // order they came.
    std::vector<int> errors;
    // Keyed by the leaf name only, so a second entry with the same leaf overwrites the first one's
    // result.
    std::map<std::string, bool> ends;  // file name part -> CRC_PASS
    // How many E_RAISE exceptions ExtractAll caught for this run.
    int raised = 0;

    // Replaces the component's OnError and OnEnd with lambdas that hold this, so the Events must
    // outlive every run of the component it watches.
    void Watch(TZipCommon& c) {
        c.OnError = [this](TObject*, const std::string&, const std::string&, const std::string&, int id) {
            errors.push_back(id);
        };
        c.OnEnd = [this](TObject*, const std::string& FN, bool pass) { ends[ExtractFileName(FN)] = pass; };
    }
    // Counts how often one id appears in errors, raised codes included.
    int Count(int id) const {
        int n = 0;
        for (int e : errors) n += e == id;
        return n;
    }
};

// Extracts through the reader the program picks for the archive's kind.
int ExtractAll(const std::string& archive, const std::string& dir, Events& ev, bool assignOnEnd = true,
               const std::function<void(TUnBase&)>& setUp = {}) {
    // The TUnTAR serves only as a probe: an archive it types as atTar goes to the TAR reader, and
    // anything else (gzip, .Z, pack) goes to the gzip reader, which refuses what it cannot read.
    TUnTAR probe;
    probe.SetArchiveFile(archive);
    const TArcType kind = probe.ArcType() == atTar ? atTar : atGZip;
    std::unique_ptr<TUnBase> reader = CreateReaderForKind(kind);
    ev.Watch(*reader);
    // Clearing OnEnd after Watch lets a test see what the reader reports when nobody listens for
    // the end, as the bad-CRC case does. The gzip reader's inner TAR reader is watched by the same
    // Events, so its entries' errors and ends land in ev too.
    if (!assignOnEnd) reader->OnEnd = nullptr;
    // The TAR reader a decompressed TAR goes on to reports for itself.
    if (auto* gz = dynamic_cast<TUnGZIP*>(reader.get()); gz && gz->UnTar()) ev.Watch(*gz->UnTar());
    reader->SetArchiveFile(archive);
    reader->SetExtractDir(dir);
    reader->FileSpec() = {"*.*"};
    // setUp runs last, after archive, folder and spec are set, so it can override any of them or
    // add listeners.
    if (setUp) setUp(*reader);
    try {
        // Returns the reader's count of handled files. A raise pushes its code into errors and
        // returns -1, so one failure can appear twice in errors: once said through OnError, once
        // raised.
        return reader->Extract();
    } catch (const E_RAISE& e) {
        ev.errors.push_back(e.Code());
        ++ev.raised;
        return -1;
    }
}

// ---- a small TAR builder of the tests' own (ustar headers) -------------------------

std::string Octal(int64_t v, int width) {
    // Writes v as width-1 zero-padded octal digits plus a NUL, exactly width bytes as long as v
    // fits: Octal(0644, 8) is "0000644" and a NUL.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llo", width - 1, static_cast<long long>(v));
    return std::string(buf) + '\0';
}

// Builds one 512-byte ustar header with the name (first 100 bytes), mode 0644, uid and gid 0,
// size, mtime, type flag and magic. Every other field stays zero.
std::string TarHeader(const std::string& name, int64_t size, char type = '0', int64_t mtime = kFixtureTime) {
    std::string h(512, '\0');
    h.replace(0, std::min<size_t>(name.size(), 100), name.substr(0, 100));
    h.replace(100, 8, Octal(0644, 8));
    h.replace(108, 8, Octal(0, 8));
    h.replace(116, 8, Octal(0, 8));
    h.replace(124, 12, Octal(size, 12));
    h.replace(136, 12, Octal(mtime, 12));
    h[156] = type;
    // The literal is split so the NUL after "ustar" is not read together with the following '0'
    // digits as one octal escape; the explicit length 8 keeps the embedded NUL.
    h.replace(257, 8, std::string("ustar\0" "00", 8));
    // The checksum is summed with its own field as eight spaces, then written as six octal digits,
    // a NUL and a space; Octal(sum, 7) gives the digits and the NUL.
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    h.replace(148, 8, Octal(sum, 7) + " ");
    return h;
}

// Pads the data with zeros to a multiple of 512. For 3500 bytes, 3500 % 512 is 428, so 84 bytes of
// padding make an entry of 4096. Empty data gets none, since (512 - 0) % 512 is 0.
std::string TarEntry(const std::string& name, const std::string& data, char type = '0') {
    std::string e = TarHeader(name, static_cast<int64_t>(data.size()), type) + data;
    e.append((512 - data.size() % 512) % 512, '\0');
    return e;
}

// Two zero blocks of 512, which end a TAR archive.
const std::string kTarEnd(1024, '\0');

// Every regular file below dir, by path relative to it with '/' separators.
void ListTree(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out) {
    // Recurses into subfolders with the prefix grown by "name/", skips "." and "..", and reads
    // each file whole, so the map holds both paths and contents.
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
// A xorshift step taking the low byte each time from a fixed seed, so every call with the same n
// returns the same bytes and two separate calls compare equal.
std::string Incompressible(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// std::map keeps the relative paths sorted, which the tests rely on when comparing whole trees or
// sorted name lists.
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> m;
    ListTree(dir, "", m);
    return m;
}

// ===================================================================== gzip reader

TEST(GzipReader, ExtractsPeerMembersByteForByteUnderTheirNames) {
    // big.bin from "in" is the expected content of every level fixture and of python.gz; the
    // assertion stops the test early when fixtures are absent.
    const std::string big = Input("big.bin");
    ASSERT_FALSE(big.empty()) << "fixtures missing: run ctest -R make_fixtures";
    struct Case {
        std::string archive, name, content;
    };
    std::vector<Case> cases;
    // The nine level fixtures each extract to "level1" through "level9", all holding big.bin.
    for (int n = 1; n <= 9; ++n)
        cases.push_back({GzFixture("level" + std::to_string(n) + ".gz"), "level" + std::to_string(n), big});
    cases.push_back({GzFixture("python.gz"), "from-python.bin", big});
    cases.push_back({GzFixture("about-N.gz"), "about.txt", Input("about.txt")});
    cases.push_back({GzFixture("comment.gz"), "commented.txt", Input("about.txt")});  // FLG 0x1A
    cases.push_back({GzFixture("extra.gz"), "commented.txt", Input("about.txt")});    // FLG 0x1E
    cases.push_back({Fixture("hello.txt.gz"), "hello.txt", Input("hello.txt")});      // no name: archive less .gz
    cases.push_back({Fixture("named.gz"), "hello.txt", Input("hello.txt")});
    // Each case gets a fresh folder and Events. It must count one file, report no error and end
    // exactly that file with a pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string dir = ScratchDir("gz-peer");
        Events ev;
        EXPECT_EQ(ExtractAll(c.archive, dir, ev), 1);
        EXPECT_TRUE(ev.errors.empty());
        EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{c.name, true}}));
        EXPECT_TRUE(ReadAll(Join(dir, c.name)) == c.content);
    }
    // gzip -N stored the source's time, which the output takes.
    const std::string dir = ScratchDir("gz-peer-time");
    Events ev;
    ExtractAll(GzFixture("about-N.gz"), dir, ev);
    EXPECT_EQ(UnixTimeOf(Join(dir, "about.txt")), kFixtureTime);

    // A member of method 0 holds its data as it is; with no time stored
    // (MTIME 0) the output takes the .gz file's own.
    const std::string data = "stored, not deflated\n";
    // The CRC-32 starts at all ones and is inverted when written, the conditioning the gzip
    // trailer expects.
    uint32_t crc = 0xFFFFFFFF;
    Crc32Block(data.data(), data.size(), crc);
    // A ten-byte header with no flags, so the data follows it directly and the trailer follows the
    // data.
    std::string stored("\x1f\x8b\x00\x00\x00\x00\x00\x00\x00\x03", 10);
    stored += data;
    // The trailer is the finished CRC and then the length, each as four little-endian bytes.
    for (uint32_t v : {~crc, static_cast<uint32_t>(data.size())})
        for (int i = 0; i < 4; ++i) stored += static_cast<char>((v >> (8 * i)) & 0xFF);
    const std::string archive = Join(dir, "plain.gz");
    WriteAll(archive, stored);
    // The .gz gets a time an hour past the fixtures', so the output's matching time can only have
    // come from the .gz file itself.
    SetUnixTime(archive, kFixtureTime + 3600);
    Events sev;
    EXPECT_EQ(ExtractAll(archive, Join(dir, "out"), sev), 1);
    // With no stored name, the output is named after the .gz file less its extension.
    EXPECT_EQ(sev.ends, (std::map<std::string, bool>{{"plain", true}}));
    EXPECT_EQ(ReadAll(Join(dir, "out/plain")), data);
    EXPECT_EQ(UnixTimeOf(Join(dir, "out/plain")), kFixtureTime + 3600);
}

// concat.gz holds two members whose outputs join into one file.
TEST(GzipReader, ChecksEachConcatenatedMember) {
    const std::string good = ReadAll(GzFixture("concat.gz"));
    ASSERT_FALSE(good.empty());
    const std::string expected = Input("hello.txt") + Input("about.txt");
    const std::string dir = ScratchDir("gz-concat");
    Events ev;
    EXPECT_EQ(ExtractAll(GzFixture("concat.gz"), dir, ev), 1);
    EXPECT_TRUE(ReadAll(Join(dir, "concat")) == expected);
    EXPECT_EQ(ev.ends["concat"], true);

    // The first member is hello.txt.gz as it stands.
    const size_t second = ReadAll(Fixture("hello.txt.gz")).size();
    // The second member starts right where hello.txt.gz's bytes end, which its magic confirms.
    ASSERT_EQ(good.substr(second, 2), "\x1f\x8b");
    // Each pass flips one trailer byte: the first member's CRC, the second member's CRC, or the
    // second member's length. Any of these must end the single output with a failed check.
    for (size_t at : {second - 8 /* CRC of the first */, good.size() - 8 /* CRC of the second */,
                      good.size() - 4 /* size of the second */}) {
        SCOPED_TRACE(at);
        std::string bad = good;
        // XOR with 0x55 changes four bits, so the byte always differs from the original.
        bad[at] ^= 0x55;
        const std::string archive = Join(dir, "bad.gz");
        WriteAll(archive, bad);
        Events bev;
        ExtractAll(archive, ScratchDir("gz-concat-out"), bev);
        EXPECT_EQ(bev.ends, (std::map<std::string, bool>{{"bad", false}}));
    }
}

// Each case writes damaged bytes as x.txt.gz and checks what the reader reports and leaves.
TEST(GzipReader, RefusesDamagedAndForeignMembers) {
    const std::string good = ReadAll(Fixture("hello.txt.gz"));
    ASSERT_GE(good.size(), 20u);
    const std::string dir = ScratchDir("gz-bad");
    const std::string out = Join(dir, "out");
    // Deletes any x.txt left by the previous case, so a FileExists check sees only this run's
    // output.
    auto run = [&](const std::string& bytes, bool withOnEnd = true) {
        const std::string archive = Join(dir, "x.txt.gz");
        WriteAll(archive, bytes);
        os::FileDelete(Join(out, "x.txt"));
        Events ev;
        ExtractAll(archive, out, ev, withOnEnd);
        return ev;
    };
    std::string badCrc = good;
    // good.size() - 8 is the trailer's first CRC byte; one flipped bit must fail the check.
    badCrc[good.size() - 8] ^= 1;
    Events ev = run(badCrc);
    EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{"x.txt", false}}));
    // With OnEnd set, the mismatch travels only as the end's false result and OnError stays
    // silent.
    EXPECT_TRUE(ev.errors.empty());
    ev = run(badCrc, false);  // without OnEnd the mismatch is reported
    EXPECT_EQ(ev.Count(25151), 1);

    std::string encrypted = good;
    // Byte 3 is the flag byte. A value of 0x20 there is said once through OnError, then raised,
    // and no output is left.
    encrypted[3] = 0x20;
    ev = run(encrypted);
    EXPECT_EQ(ev.raised, 1);
    EXPECT_EQ(ev.Count(25290), 2);  // OnError, then the raise
    EXPECT_FALSE(os::FileExists(Join(out, "x.txt")));

    // A name field that runs to the end leaves no room for data and trailer.
    ev = run(std::string("\x1f\x8b\x08\x08\0\0\0\0\0\0", 10) + std::string(30, 'n'));
    // Flag 0x08 announces a NUL-ended name, but the thirty name bytes never end, so nothing is
    // left for data or the eight-byte trailer.
    EXPECT_EQ(ev.raised, 1);
    EXPECT_EQ(ev.errors.back(), 25236);
    // Too short to be a gzip file at all: refused before anything is read.
    ev = run(good.substr(0, 17));
    // Seventeen bytes is one less than a ten-byte header plus an eight-byte trailer, the least a
    // member takes.
    EXPECT_EQ(ev.raised, 1);
    EXPECT_FALSE(os::FileExists(Join(out, "x.txt")));

    std::string unknownMethod = good;
    // Byte 2 is the method; 5 is neither 8 (deflate) nor the 0 the stored case above accepts.
    unknownMethod[2] = 5;
    ev = run(unknownMethod);
    EXPECT_EQ(ev.Count(25326), 1);

    // Deflate data cut short: an error, never a pass.
    ev = run(good.substr(0, good.size() - 12) + good.substr(good.size() - 8));
    // Four bytes are dropped just before the trailer, so the deflate stream ends early; either a
    // raise or a failed end is accepted.
    EXPECT_TRUE(ev.raised == 1 || ev.ends["x.txt"] == false);

    // The header's own CRC-16 (flag 0x02), as zlib writes it: the low half
    // of the CRC-32 of the header bytes before it.
    auto withHeaderCrc = [&](uint16_t flip) {
        // The flag byte becomes 0x02 alone and the CRC-32 covers the first ten bytes. Its low 16
        // bits, XORed with flip, go in little-endian right after the header. flip 0 gives a
        // correct header CRC, 1 breaks its low byte and 0x100 its high byte.
        std::string m = std::string(good).replace(3, 1, "\x02");
        uint32_t crc = 0xFFFFFFFF;
        Crc32Block(m.data(), 10, crc);
        const uint16_t c = static_cast<uint16_t>(~crc ^ flip);
        return m.insert(10, std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
    };
    ev = run(withHeaderCrc(0));
    EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{"x.txt", true}}));
    EXPECT_EQ(ReadAll(Join(out, "x.txt")), Input("hello.txt"));

    // A fault in any member, or in a .Z file's codes, fails the file and
    // leaves none of it; pack files are not decoded. A member cut before its
    // header and trailer are whole (from one byte of its magic on) is a
    // member lost, not bytes to pass over.
    const std::string badBlock = std::string("\x1f\x8b\x08\0\0\0\0\0\0\0\x07", 11) + std::string(9, '\0');
    // Each case must end x.txt failed, report exactly its listed id and leave no file. A second
    // member cut to one, two, three, ten or seventeen bytes gives 25236, and a header CRC mismatch
    // gives 25108 whether it is in the only member or in a second one.
    for (const auto& [bytes, id] : std::vector<std::pair<std::string, int>>{
             {good + badBlock, 25109}, {badBlock, 25109}, {good + std::string(good).replace(2, 1, "\x05"), 25326},
             {good + std::string(good).replace(3, 1, "\x20"), 25290},
             {good + good.substr(0, 1), 25236}, {good + good.substr(0, 2), 25236}, {good + good.substr(0, 3), 25236},
             {good + good.substr(0, 10), 25236}, {good + good.substr(0, 17), 25236},
             {withHeaderCrc(1), 25108}, {good + withHeaderCrc(0x100), 25108},
             {std::string("\x1f\x9d\x90\x41\x04\x02", 6), 25139},  // 'A', then a code two past the table
             {std::string("\x1f\x9d\xb0\x41\0", 5), 25138}, {"\x1f\x1e" + std::string(20, 'p'), 25326}}) {
        ev = run(bytes);
        EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{"x.txt", false}})) << id;
        EXPECT_EQ(ev.errors, std::vector<int>{id});
        EXPECT_FALSE(os::FileExists(Join(out, "x.txt")));
    }
}

TEST(GzipReader, AStoredNameKeepsItsFoldersInsideTheTarget) {
    // longName is 300 bytes; its case expects the written name cut to the first 255.
    const std::string good = ReadAll(Fixture("hello.txt.gz")), longName(300, 'n');
    struct Case {
        std::string stored;
        bool dirs;
        std::string written;
    };
    for (const Case& c : {Case{"dir/sub/f.txt", true, "dir/sub/f.txt"}, Case{"dir/sub/f.txt", false, "f.txt"},
                          Case{longName, true, longName.substr(0, 255)}, Case{"../../evil", true, "evil"},
                          Case{"/etc/x", true, "etc/x"}, Case{"C:\\x", true, "x"}}) {
        const std::string dir = ScratchDir("gz-names"), archive = Join(dir, "a.gz");
        // Sets the flag byte to 0x08 and inserts the stored name and its NUL right after the
        // ten-byte header, leaving the data and trailer unchanged.
        WriteAll(archive, std::string(good).replace(3, 1, "\x08").insert(10, c.stored + '\0'));
        Events ev;
        // Extracting into deep/out means any name that escapes out would show up in the tree of
        // deep; setUp decides whether stored folders are used.
        ExtractAll(archive, Join(Join(dir, "deep"), "out"), ev, true, [&c](TUnBase& r) { r.SetUseStoredDirs(c.dirs); });
        // Windows takes no path that long: the entry's end names it.
        if (c.stored == longName)
            EXPECT_EQ(ev.ends.count(c.written), 1u);
        else
            EXPECT_EQ(Tree(Join(dir, "deep")),
                      (std::map<std::string, std::string>{{"out/" + c.written, Input("hello.txt")}}));
    }
}

TEST(CompressReader, ExtractsEveryWidthAndHandsTarsOn) {
    const std::string big = Input("big.bin");
    // One .Z fixture for each width from 10 to 16, each decoding to big.bin under the archive's
    // name less ".Z".
    for (int b = 10; b <= 16; ++b) {
        SCOPED_TRACE(b);
        const std::string dir = ScratchDir("z-width");
        Events ev;
        EXPECT_EQ(ExtractAll(GzFixture("b" + std::to_string(b) + ".Z"), dir, ev), 1);
        EXPECT_TRUE(ReadAll(Join(dir, "b" + std::to_string(b))) == big);
        EXPECT_EQ(ev.ends["b" + std::to_string(b)], true);
    }
    // A .tar.gz and a .tar.Z unpack their entries in one run.
    for (const std::string& archive : {Fixture("tarball.tar.gz"), GzFixture("tarball.tar.Z")}) {
        SCOPED_TRACE(archive);
        const std::string dir = ScratchDir("tgz");
        Events ev;
        ExtractAll(archive, dir, ev);
        EXPECT_TRUE(ReadAll(Join(dir, "hello.txt")) == Input("hello.txt"));
        EXPECT_TRUE(ReadAll(Join(dir, "big.bin")) == Input("big.bin"));
        EXPECT_TRUE(ReadAll(Join(Join(dir, "sub"), "nested.txt")) == Input(Join("sub", "nested.txt")));
        EXPECT_EQ(UnixTimeOf(Join(dir, "about.txt")), kFixtureTime);
        EXPECT_EQ(ev.ends.count("about.txt"), 1u);
    }
    // A cancel while the codes are read never lets the cut file pass.
    Events ev;
    // The progress listener sets cancel on its second call, once the file has begun, and that file
    // must then end failed.
    ExtractAll(Fixture("hello.txt.Z"), ScratchDir("z-cancel"), ev, true, [](TUnBase& r) {
        // The first call comes before the file begins.
        r.OnProgress = [&r, n = 0](TObject*, uint8_t, uint8_t) mutable { if (++n == 2) r.SetCancel(true); };
    });
    EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{"hello.txt", false}}));
}

TEST(GzipReader, HandsTheTarOnWithItsSettingsAndListeners) {
    // The reader the table gives out: its TAR reader was set up by nobody.
    struct Case {
        const char* what;
        bool confirm;
        TOverwriteMode answer;  // given by OnFileExists, or set up front
        bool replaced;
    };
    // In the first case confirmation is on: the preset mode is omOverwrite, but OnFileExists
    // answers omSkip. In the second case there is no confirmation, omOverwrite is preset and
    // nobody is asked.
    for (const Case& c : {Case{"asked, skip", true, omSkip, false}, Case{"not asked, overwrite", false, omOverwrite, true}}) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir("tgz-handover");
        // A hello.txt of our own exists beforehand, so the TAR entry of that name meets the
        // overwrite handling.
        WriteAll(Join(dir, "hello.txt"), "mine");
        std::unique_ptr<TUnBase> reader = CreateReaderForKind(atGZip);
        auto& gz = dynamic_cast<TUnGZIP&>(*reader);
        // The reader from CreateReaderForKind already carries an inner TAR reader.
        ASSERT_NE(gz.UnTar(), nullptr);
        std::vector<std::string> begun, asked;
        std::set<std::string> ended;
        int progress = 0;
        gz.OnBegin = [&](TObject*, const std::string& fn, int, bool&) { begun.push_back(ExtractFileName(fn)); };
        gz.OnEnd = [&](TObject*, const std::string& fn, bool pass) {
            if (pass) ended.insert(ExtractFileName(fn));
        };
        gz.OnProgress = [&](TObject*, uint8_t, uint8_t) { ++progress; };
        gz.OnFileExists = [&](TObject*, const std::string& fn, TDateTime, TOverwriteMode& mode) {
            asked.push_back(ExtractFileName(fn));
            mode = c.answer;
        };
        gz.SetConfirmOverwrites(c.confirm);
        // With confirmation the answer has to come from OnFileExists, so the preset mode is the
        // opposite of the skip it gives.
        gz.SetOverwriteMode(c.confirm ? omOverwrite : c.answer);
        gz.SetDateAttribute(daSysDate);
        gz.SetArchiveFile(Fixture("tarball.tar.gz"));
        gz.SetExtractDir(dir);
        gz.FileSpec() = {"*.*"};
        gz.Extract();
        EXPECT_EQ(ReadAll(Join(dir, "hello.txt")) == "mine", !c.replaced);
        EXPECT_EQ(asked, c.confirm ? std::vector<std::string>{"hello.txt"} : std::vector<std::string>{});
        // The TAR's entries went through the gzip reader's listeners.
        std::vector<std::string> expected = {"tarball.tar", "about.txt", "big.bin", "hello.txt", "nested.txt"};
        // Index 3 is hello.txt; an entry that is skipped never reaches OnBegin.
        if (!c.replaced) expected.erase(expected.begin() + 3);  // skipped before it begins
        EXPECT_EQ(begun, expected);
        EXPECT_EQ(ended.count("big.bin"), 1u);
        EXPECT_EQ(ended.count("nested.txt"), 1u);
        // More than two progress calls, so the TAR's entries reached the gzip reader's listener as
        // well.
        EXPECT_GT(progress, 2);
        // With the gzip reader's date setting: today, not the stored 2001.
        EXPECT_GT(UnixTimeOf(Join(dir, "about.txt")), kFixtureTime + 86400);
        // A "skip" chosen for the TAR's entry stays the run's answer; the
        // TAR reader is left without the gzip reader's listeners.
        EXPECT_EQ(gz.OverwriteMode(), c.answer);
        // After the run the inner reader holds neither OnBegin nor OnFileExists.
        EXPECT_FALSE(gz.UnTar()->OnBegin);
        EXPECT_FALSE(gz.UnTar()->OnFileExists);
    }
}

// ===================================================================== TAR reader

TEST(TarReader, ExtractsRegularFilesOfEveryPeerFormatWithTheirTimes) {
    // Six peer formats, each holding the same four files with one in sub. Each must extract all
    // four byte for byte, with the fixture time and no errors.
    for (const std::string name : {"v7.tar", "ustar.tar", "gnu.tar", "posix.tar", "bsd.tar", "labelled.tar"}) {
        SCOPED_TRACE(name);
        const std::string dir = ScratchDir("tar-peer");
        Events ev;
        EXPECT_EQ(ExtractAll(Fixture(name), dir, ev), 4);
        const auto tree = Tree(dir);
        EXPECT_EQ(tree.size(), 4u);
        for (const std::string f : {"about.txt", "big.bin", "hello.txt", "sub/nested.txt"}) {
            EXPECT_TRUE(tree.count(f) && tree.at(f) == Input(f)) << f;
            EXPECT_EQ(UnixTimeOf(Join(dir, f)), kFixtureTime) << f;
        }
        EXPECT_TRUE(ev.errors.empty());
    }
}

TEST(TarReader, RestoresLongNamesAndSkipsLinksDevicesAndFolders) {
    // longnames.txt holds two names, one per line, the second also ended by a newline.
    const std::string listed = ReadAll(GzFixture("longnames.txt"));
    const size_t nl = listed.find('\n');
    ASSERT_NE(nl, std::string::npos);
    const std::string deep = listed.substr(0, nl);              // fits a ustar prefix
    // Length size - nl - 2 runs from just past the first newline to the character before the final
    // newline.
    const std::string leaf = listed.substr(nl + 1, listed.size() - nl - 2);  // 116 bytes: GNU 'L' or pax
    struct Case {
        std::string archive;
        bool hasDeep, hasLeaf;
        int skipped;  // symlink, hard link, FIFO
    };
    // Each case states which long names the format keeps and how many 26800 reports its skipped
    // entries give; the v7 fixture gives two.
    for (const Case& c : {Case{"links-gnu.tar", true, true, 3}, Case{"links-posix.tar", true, true, 3},
                          Case{"links-bsd.tar", true, true, 3}, Case{"links-ustar.tar", true, false, 3},
                          Case{"links-v7.tar", false, false, 2}}) {
        SCOPED_TRACE(c.archive);
        const std::string dir = ScratchDir("tar-links");
        Events ev;
        ExtractAll(GzFixture(c.archive), dir, ev);
        auto tree = Tree(dir);
        // hardlink.txt with its content is expected from every format.
        std::map<std::string, std::string> expected = {{"hardlink.txt", "plain\n"}};
        if (c.hasDeep) expected[deep] = "deep file\n";
        if (c.hasLeaf) expected[leaf] = "long leaf\n";
        // Names may carry the "./" of "tar cf x.tar .": it names no folder.
        EXPECT_EQ(tree, expected);
        EXPECT_EQ(ev.Count(26800), c.skipped);
        EXPECT_FALSE(os::FileExists(Join(dir, "emptydir")));
        EXPECT_FALSE(os::FileExists(Join(dir, "symlink.txt")));
    }
}

TEST(TarReader, KeepsEveryNameInsideExtractDir) {
    const std::string dir = ScratchDir("tar-escape");
    const std::string archive = Join(dir, "evil.tar");
    // Six entries aim at odd places: parent steps, an absolute path, a drive letter, a "." step
    // and a bare "..".
    WriteAll(archive, TarEntry("../up.txt", "1") + TarEntry("/abs.txt", "2") + TarEntry("a/../../b.txt", "3") +
                          TarEntry("c:/drive.txt", "4") + TarEntry("ok/./in.txt", "5") + TarEntry("..", "6") + kTarEnd);
    const std::string out = Join(dir, "out");
    Events ev;
    ExtractAll(archive, out, ev);
    // The ".." entry ends failed, so five one-byte files remain.
    EXPECT_TRUE(ev.ends.count("..") && !ev.ends.at(".."));  // no name is left of it: it fails
    const auto tree = Tree(out);
    EXPECT_EQ(tree.size(), 5u);
    for (const auto& [name, data] : tree) EXPECT_EQ(data.size(), 1u) << name;
    // Nothing landed beside the output folder or above it.
    const auto around = Tree(dir);
    // Every path in dir is either the archive itself or something under out/.
    for (const auto& [name, data] : around) EXPECT_TRUE(name == "evil.tar" || name.rfind("out/", 0) == 0) << name;
}

// The checksum filled in again after a header was changed on purpose.
std::string Resummed(std::string h) {
    // Recomputes the checksum exactly as TarHeader does, for headers changed after they were
    // built.
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += uint8_t(h[size_t(i)]);
    h.replace(148, 8, Octal(sum, 7) + " ");
    return h;
}

TEST(TarWalk, ListTestAndExtractShowTheSameEntriesAndSayWhatADamagedHeaderLost) {
    const std::string dir = ScratchDir("tar-walk");
    // Each 3500-byte entry spans 4096 bytes: one header block and seven data blocks.
    const std::string a = TarEntry("a.txt", std::string(3500, 'a')), b = TarEntry("b.txt", std::string(3500, 'b')),
                      c = TarEntry("c.txt", std::string(3500, 'c')), zero(512, '\0');
    std::string damaged = b;
    // Byte 103 lies in the mode field (bytes 100 to 107), so the stored checksum no longer
    // matches.
    damaged[103] ^= 1;  // one bit of the mode field: the checksum no longer holds
    std::string negative = TarHeader("b.txt", 0);
    // The size field is filled with 0xFF bytes and Resummed makes the checksum right, so only the
    // size is at fault.
    negative.replace(124, 12, std::string(12, '\xFF'));  // GNU's binary form of -1
    negative = Resummed(negative);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> walked;  // the entries the walk hands on, in order
        int damaged;                       // 25108 said, once for each run of damaged blocks
    };
    // A damaged header and the blocks after it count as one run of damage, so they add a single
    // 25108. Two damaged headers with a good entry between them make two runs.
    const std::vector<Case> cases = {
        {"a damaged header", a + damaged + c + kTarEnd, {"a.txt", "c.txt"}, 1},
        {"two damaged headers apart", a + damaged + c + damaged + kTarEnd, {"a.txt", "c.txt"}, 2},
        {"a size below 0", a + negative + c + kTarEnd, {"a.txt", "c.txt"}, 1},
        // Only two zero blocks end an archive: not one, not an empty name.
        {"a header with an empty name", a + TarEntry("", std::string(3500, 'e')) + c + kTarEnd,
         {"a.txt", "", "c.txt"}, 0},
        {"one zero block between entries", a + zero + b + c + kTarEnd, {"a.txt", "b.txt", "c.txt"}, 0},
        // Peers end an archive at one zero block: what a writer left behind
        // it is damage only when a header follows.
        {"a damaged header behind a zero block", a + zero + damaged + c + kTarEnd, {"a.txt", "c.txt"}, 1},
        {"a block of junk behind the last zero block", a + b + zero + std::string(511, '\0') + "\n",
         {"a.txt", "b.txt"}, 0},
        {"a damaged header, padding, and what follows two zero blocks",
         TarEntry("first.txt", "one\n") + TarEntry("second.txt", "two\n").replace(0, 1, "X") + zero +
             TarEntry("third.txt", "three\n") + kTarEnd + TarEntry("after.txt", "never\n"),
         {"first.txt", "third.txt"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = Join(dir, "walk.tar");
        WriteAll(archive, c.bytes);
        // An entry without a name is listed (the masks that take
        // everything take it) and fails where it would be written; the
        // walk's part is to hand it on and go past it.
        std::vector<std::string> shown;
        // shown drops the unnamed entry, which is walked and listed but is not expected to pass or
        // be written.
        for (const std::string& n : c.walked)
            if (!n.empty()) shown.push_back(n);

        // The lister's OnReadFile sees each entry the walk hands on and OnRead each listed one;
        // both must equal walked, and OnError collects the damage ids.
        TDovex d;
        std::vector<std::string> walked, listed;
        std::vector<int> listErrors;
        d.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int id) {
            listErrors.push_back(id);
        };
        d.OnReadFile = [&](TObject*, const std::string& name) { walked.push_back(name); };
        d.OnRead = [&](TObject*, int, int) { listed.push_back(d.EntryInfo.FileName); };
        d.SetArchiveFile(archive);
        d.FileSpec() = {"*.*"};
        d.ReadArchive();
        EXPECT_EQ(walked, c.walked);
        EXPECT_EQ(listed, c.walked);
        EXPECT_EQ(listErrors, std::vector<int>(static_cast<size_t>(c.damaged), 25108));

        // Test and extract each run on a fresh TUnTAR. Every named entry must pass, only an
        // unnamed one may fail, and the damage count must match the lister's.
        for (const bool test : {true, false}) {
            SCOPED_TRACE(test ? "test" : "extract");
            const std::string out = ScratchDir("tar-walk-out");
            TUnTAR r;
            Events ev;
            ev.Watch(r);
            r.SetArchiveFile(archive);
            r.SetExtractDir(out);
            r.FileSpec() = {"*.*"};
            const int handled = test ? r.Test() : r.Extract();
            std::vector<std::string> passed;
            for (const std::string& n : shown)
                if (ev.ends.count(n) && ev.ends.at(n)) passed.push_back(n);
            EXPECT_EQ(passed, shown);
            for (const auto& [name, pass] : ev.ends) EXPECT_TRUE(pass || name.empty()) << name;
            EXPECT_EQ(ev.Count(25108), c.damaged);
            if (!test) {
                // The unnamed entry counts when the file spec takes it.
                EXPECT_GE(handled, static_cast<int>(shown.size()));
                EXPECT_LE(handled, static_cast<int>(c.walked.size()));
                std::vector<std::string> files;
                // Tree's keys come sorted, so shown is sorted before the comparison.
                for (const auto& [name, data] : Tree(out)) files.push_back(name);
                std::vector<std::string> sorted = shown;
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(files, sorted);
            }
        }
    }
}

TEST(TarReader, AnArchiveCutShortFailsTheEntryItCutAndSaysSo) {
    const std::string dir = ScratchDir("tar-cut");
    // 20000 = 39 * 512 + 32, so big.bin's data takes forty blocks and 480 bytes of padding.
    const std::string big = Incompressible(20000), small(600, 's');
    // big.bin: header at 0, data 512..20512, next header at 20992; small.txt:
    // data 21504..22104, padding to 22528; then the two end blocks.
    const std::string whole = TarEntry("big.bin", big) + TarEntry("small.txt", small) + kTarEnd;
    // 512 + 20480 for big.bin, plus 512 + 1024 for small.txt, plus 1024 for the end blocks, gives
    // 23552.
    ASSERT_EQ(whole.size(), 23552u);
    struct Case {
        const char* where;
        size_t length;
        std::set<std::string> ok, failed;
        bool cut;  // 25236 is reported
    };
    // The cuts fall at 5000 (in big.bin's data), 21600 (small.txt's data), 21200 (small.txt's
    // header, 20992 to 21504), 22200 (its padding) and 23000 (the end blocks). A cut header fails
    // no entry but is still reported.
    const std::vector<Case> cases = {
        {"in the first entry's data", 5000, {}, {"big.bin"}, true},
        {"in a later, smaller entry's data", 21600, {"big.bin"}, {"small.txt"}, true},
        {"in a header", 21200, {"big.bin"}, {}, true},
        {"in the last entry's padding", 22200, {"big.bin", "small.txt"}, {}, true},
        {"in the end blocks", 23000, {"big.bin", "small.txt"}, {}, false},
        {"nowhere", whole.size(), {"big.bin", "small.txt"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string archive = Join(dir, "cut.tar");
        WriteAll(archive, whole.substr(0, c.length));
        for (const bool test : {false, true}) {
            SCOPED_TRACE(test ? "test" : "extract");
            TUnTAR r;
            Events ev;
            ev.Watch(r);
            r.SetArchiveFile(archive);
            r.SetExtractDir(Join(dir, "out"));
            r.SetConfirmOverwrites(false);
            r.FileSpec() = {"*.*"};
            try {
                test ? r.Test() : r.Extract();
            } catch (const E_RAISE& e) {
                ev.errors.push_back(e.Code());
                ++ev.raised;
            }
            // A cut archive never raises: entries read before the cut stay, and the cut entry ends
            // failed.
            EXPECT_EQ(ev.raised, 0);
            std::set<std::string> ok, failed;
            for (const auto& [name, pass] : ev.ends) (pass ? ok : failed).insert(name);
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(failed, c.failed);
            // 25236 appears exactly once when the case is cut, and never otherwise.
            EXPECT_EQ(ev.Count(25236), c.cut ? 1 : 0) << ::testing::PrintToString(ev.errors);
        }
        // A cut entry leaves nothing that could pass for it.
        if (c.length == 5000) {
            // Only the 5000-byte case is checked here, the one that cuts into big.bin's data.
            EXPECT_FALSE(os::FileExists(Join(Join(dir, "out"), "big.bin")));
        }
#ifndef _WIN32
        // bsdtar says each of these archives is cut short (GNU tar passes
        // a cut header, and a cut end block as we do); whole, both pass.
        const std::string q = "'" + archive + "' >/dev/null 2>&1";
        // bsdtar must reject every archive the case calls cut.
        if (c.cut) {
            EXPECT_NE(std::system(("bsdtar -tf " + q).c_str()), 0);
        }
        // The whole archive must pass both bsdtar and tar.
        if (c.length == whole.size()) {
            EXPECT_EQ(std::system(("bsdtar -tf " + q).c_str()), 0);
            EXPECT_EQ(std::system(("tar -tf " + q).c_str()), 0);
        }
#endif
    }
}

// ===================================================================== gzip writer

struct Sources {
    // Put writes a file into the scratch folder, sets its time (1234567890 unless given) and
    // returns its path.
    std::string dir;
    explicit Sources(const std::string& name) : dir(ScratchDir(name)) {}
    std::string Put(const std::string& name, const std::string& data, int64_t mtime = 1234567890) {
        const std::string path = Join(dir, name);
        WriteAll(path, data);
        SetUnixTime(path, mtime);
        return path;
    }
};


TEST(GzipWriter, WritesOneValidMemberPerSourceBesideArchiveFile) {
    BRAMBLE_NEED_FIXTURE(Join("in", "about.txt"));
    Sources src("gzw-src");
    src.Put("a.txt", Input("about.txt"), 1234567891);  // an odd second survives
    src.Put("b.txt", "short text\n");
    src.Put("empty.txt", "");
    src.Put("noise.bin", Incompressible(100));
    const std::string outDir = ScratchDir("gzw-out");
    TGZip gz;
    Events ev;
    ev.Watch(gz);
    gz.SetDefaultDir(src.dir);
    gz.SetArchiveFile(Join(outDir, "target"));
    // A name with no extension gets ".GZ" and backslashes. The members themselves go beside it,
    // named after each source plus ".gz".
    EXPECT_EQ(gz.ArchiveFile(), SlashToBackslash(Join(outDir, "target.GZ")));
    gz.FileSpec() = {"*.*"};
    // Four sources give four members.
    EXPECT_EQ(gz.Compress(), 4);
    EXPECT_TRUE(ev.errors.empty());

    const std::string a = ReadAll(Join(outDir, "a.txt.gz"));
    ASSERT_GE(a.size(), 20u);
    EXPECT_EQ(a.substr(0, 4), std::string("\x1f\x8b\x08\x08", 4));  // deflate, name present
    // MTIME in bytes 4 to 7 holds the source's time in Unix seconds.
    EXPECT_EQ(Le32(a, 4), 1234567891u);                                // source time, UTC seconds
    EXPECT_EQ(a.substr(10, 6), std::string("a.txt\0", 6));             // bare name
    // ISIZE in the last four bytes is the source's length.
    EXPECT_EQ(Le32(a, a.size() - 4), Input("about.txt").size());
    // The .gz file takes its source's time as well.
    EXPECT_EQ(UnixTimeOf(Join(outDir, "a.txt.gz")), 1234567891);

    // An empty source: empty deflate stream and trailer, no name.
    const std::string e = ReadAll(Join(outDir, "empty.txt.gz"));
    // Twenty bytes: ten of header, two of an empty deflate stream, and eight trailer bytes that
    // are zero because an empty source has CRC-32 0 and length 0.
    EXPECT_EQ(e.size(), 20u);
    EXPECT_EQ(e.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4));
    EXPECT_EQ(e.substr(10), std::string("\x03\x00\0\0\0\0\0\0\0\0", 10));

    // Incompressible data stays deflate (stored blocks), never CM 0.
    const std::string n = ReadAll(Join(outDir, "noise.bin.gz"));
    // Byte 2 is the method, and 8 is deflate.
    EXPECT_EQ(uint8_t(n[2]), 8);

    // The engine's own reader takes all of them back.
    for (const auto& [name, data] : std::map<std::string, std::string>{{"a.txt", Input("about.txt")},
                                                                        {"b.txt", "short text\n"},
                                                                        {"empty.txt", ""},
                                                                        {"noise.bin", Incompressible(100)}}) {
        SCOPED_TRACE(name);
        const std::string back = ScratchDir("gzw-back");
        Events rev;
        ExtractAll(Join(outDir, name + ".gz"), back, rev);
        EXPECT_EQ(rev.ends, (std::map<std::string, bool>{{name, true}}));
        EXPECT_TRUE(ReadAll(Join(back, name)) == data);
    }
    // Sources stay with swAdd.
    EXPECT_TRUE(os::FileExists(Join(src.dir, "a.txt")));

    // swRead lists a .gz as its one entry and writes nothing.
    TGZip lister;
    std::vector<std::string> listed;
    lister.OnRead = [&](TObject*, int, int) {
        listed.push_back(lister.EntryInfo.FileName + " " + std::to_string(lister.EntryInfo.UnpackedSize));
    };
    lister.SetArchiveFile(Join(outDir, "a.txt.gz"));
    lister.FileSpec() = {"*.*"};
    lister.SetSwitch(swRead);
    EXPECT_EQ(lister.Compress(), 0);
    // The listed name is the stored one and the size is the source length.
    EXPECT_EQ(listed, (std::vector<std::string>{"a.txt " + std::to_string(Input("about.txt").size())}));
}

TEST(GzipWriter, MovesOnlyWrittenSourcesAndRespectsExistingOutputs) {
    Sources src("gzm-src");
    src.Put("a.txt", "alpha\n");
    src.Put("b.txt", "beta\n");
    const std::string outDir = ScratchDir("gzm-out");
    // b.txt.gz exists read-only: without OnNonWriteableArchive it is kept
    // and its source stays although the run moves.
    const std::string lockedOut = Join(outDir, "b.txt.gz");
    WriteAll(lockedOut, "old");
    os::SetAttributes(lockedOut, os::faReadOnly);
    {
        TGZip gz;
        Events ev;
        ev.Watch(gz);
        gz.SetDefaultDir(src.dir);
        gz.SetArchiveFile(Join(outDir, "x.gz"));
        gz.FileSpec() = {"*.txt"};
        gz.SetSwitch(swMove);
        gz.SetDeleteOptions(doFinal);
        // Only a.txt is written. The read-only b.txt.gz gives 25136 once and b.txt ends failed, so
        // doFinal deletes only a.txt.
        EXPECT_EQ(gz.Compress(), 1);
        EXPECT_EQ(ev.Count(25136), 1);
        EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{"a.txt", true}, {"b.txt", false}}));
        EXPECT_FALSE(os::FileExists(Join(src.dir, "a.txt")));
        EXPECT_TRUE(os::FileExists(Join(src.dir, "b.txt")));
        EXPECT_EQ(ReadAll(lockedOut), "old");
    }
    // OnFileExists answering omSkip keeps the output; allowed by
    // OnNonWriteableArchive, the read-only output is replaced.
    {
        TGZip gz;
        Events ev;
        ev.Watch(gz);
        int asked = 0;
        gz.OnFileExists = [&](TObject*, const std::string&, TDateTime, TOverwriteMode& m) {
            ++asked;
            m = omSkip;
        };
        gz.SetDefaultDir(src.dir);
        gz.SetArchiveFile(Join(outDir, "x.gz"));
        gz.FileSpec() = {"b.txt"};
        // Skipping writes nothing, so the count is 0 after asking once.
        EXPECT_EQ(gz.Compress(), 0);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ReadAll(lockedOut), "old");

        gz.OnFileExists = nullptr;
        gz.SetOverwriteMode(omOverwrite);
        // OnFileExists is cleared so omOverwrite applies, and OnNonWriteableArchive answering true
        // lets the read-only output be replaced.
        gz.OnNonWriteableArchive = [](TObject*, const std::string&, bool& write) { write = true; };
        EXPECT_EQ(gz.Compress(), 1);
        // The replaced output now starts with the gzip magic.
        EXPECT_EQ(ReadAll(lockedOut).substr(0, 2), "\x1f\x8b");
    }
    // Deleting from gzip files is nothing to do.
    TGZip gz;
    Events ev;
    ev.Watch(gz);
    gz.SetArchiveFile(Join(outDir, "x.gz"));
    gz.FileSpec() = {"a.txt"};
    gz.SetSwitch(swDelete);
    // Delete on gzip files reports 26859 once and counts nothing.
    EXPECT_EQ(gz.Compress(), 0);
    EXPECT_EQ(ev.Count(26859), 1);
}

// ===================================================================== TAR writer

TTar& Configure(TTar& tar, Events& ev, const std::string& srcDir, const std::string& archive) {
    // Watches the events and sets the folders. OnReplaceFile always answers replace, so updates
    // never wait on a question. The tar is returned so FileSpec can be set in the same expression.
    ev.Watch(tar);
    tar.SetDefaultDir(srcDir);
    tar.SetArchiveFile(archive);
    tar.OnReplaceFile = [](TObject*, const std::string&, const std::string&, TDateTime, TDateTime, int, int, int,
                           int, bool& replace) { replace = true; };
    return tar;
}

TEST(TarWriter, WritesPlainHeadersPaddingAndTwoZeroBlocks) {
    Sources src("tarw-src");
    src.Put("one.txt", "1", 1234567891);
    const std::string archive = Join(ScratchDir("tarw-out"), "x");
    TTar tar;
    Events ev;
    Configure(tar, ev, src.dir, archive);
    // A name with no extension gets ".TAR" and backslashes.
    EXPECT_EQ(tar.ArchiveFile(), SlashToBackslash(archive + ".TAR"));
    tar.FileSpec() = {"one.txt"};
    EXPECT_EQ(tar.Compress(), 1);
    const std::string t = ReadAll(archive + ".TAR");
    ASSERT_EQ(t.size(), 512u * 4);  // header, data block, two zero blocks
    EXPECT_EQ(t.substr(0, 8), std::string("one.txt\0", 8));
    // Mode as six octal digits, a space and a NUL, a layout unlike TarHeader's.
    EXPECT_EQ(t.substr(100, 8), std::string("100666 \0", 8));
    // Size right-aligned in spaces and ended by a space.
    EXPECT_EQ(t.substr(124, 12), "          1 ");
    // The stored time is the source's Unix seconds as they were, odd second included.
    EXPECT_EQ(OctalToInt(t.substr(136, 12)), 1234567891);  // true UTC seconds
    EXPECT_EQ(t[512], '1');
    // Everything after the one data byte is zero: 511 bytes of padding, then two end blocks.
    EXPECT_EQ(t.substr(513), std::string(511 + 1024, '\0'));
    unsigned sum = 0;
    // The sum counts the eight checksum bytes as spaces (32 each), as the format defines it.
    for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32u : uint8_t(t[size_t(i)]);
    EXPECT_EQ(OctalToInt(t.substr(148, 6)), sum);
    // After the six digits come a NUL and then a space.
    EXPECT_EQ(t.substr(154, 2), std::string("\0 ", 2));

    // The reader gives it back with its time.
    const std::string back = ScratchDir("tarw-back");
    Events rev;
    ExtractAll(archive + ".TAR", back, rev);
    EXPECT_EQ(ReadAll(Join(back, "one.txt")), "1");
    EXPECT_EQ(UnixTimeOf(Join(back, "one.txt")), 1234567890);  // DOS dates keep even seconds
}

TEST(TarWriter, RefusesNamesLongerThanNinetyNineBytes) {
    Sources src("tarlong-src");
    // A 99-byte name is accepted; a 100-byte one is refused with 25243 and never reaches the
    // archive.
    const std::string ok(99, 'k'), tooLong(100, 'l');
    src.Put(ok, "fits");
    src.Put(tooLong, "does not");
    const std::string archive = Join(ScratchDir("tarlong-out"), "x.tar");
    TTar tar;
    Events ev;
    Configure(tar, ev, src.dir, archive);
    tar.FileSpec() = {"*"};
    EXPECT_EQ(tar.Compress(), 1);
    EXPECT_EQ(ev.Count(25243), 1);
    EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{ok, true}, {tooLong, false}}));
    const std::string back = ScratchDir("tarlong-back");
    Events rev;
    ExtractAll(archive, back, rev);
    EXPECT_EQ(Tree(back), (std::map<std::string, std::string>{{ok, "fits"}}));
}

TEST(TarWriter, RefusesAFileLargerThanTheSizeFieldHolds) {
    Sources src("tarhuge-src");
    // huge.bin below is sized 077777777777 + 1: eleven octal sevens are 8589934591, so the file is
    // 8589934592 bytes.
    src.Put("small.txt", "s");
    // One byte past eleven octal digits, as a hole: it costs no disk.
    std::filesystem::resize_file(src.Put("huge.bin", ""), 077777777777LL + 1);
    TTar tar;
    Events ev;
    Configure(tar, ev, src.dir, Join(ScratchDir("tarhuge-out"), "x.tar")).FileSpec() = {"*"};
    EXPECT_EQ(tar.Compress(), 1);
    // huge.bin is removed before the checks, whatever they find.
    std::filesystem::remove(Join(src.dir, "huge.bin"));
    // The only report is 25256, for huge.bin.
    EXPECT_EQ(ev.errors, std::vector<int>{25256});
    EXPECT_EQ(ev.ends, (std::map<std::string, bool>{{"huge.bin", false}, {"small.txt", true}}));
}

TEST(TarWriter, UpdatesReplacesAndDeletesEntriesKeepingLongNameRecordsWithTheirEntries) {
    Sources src("tarup-src");
    src.Put("a.txt", "first a\n");
    src.Put("b.txt", "b\n");
    const std::string out = ScratchDir("tarup-out");
    const std::string archive = Join(out, "x.tar");
    {
        TTar tar;
        Events ev;
        Configure(tar, ev, src.dir, archive);
        tar.FileSpec() = {"a.txt", "b.txt"};
        EXPECT_EQ(tar.Compress(), 2);
    }
    // A newer time and longer content, so the update replaces a.txt and adds c.txt.
    src.Put("a.txt", "second a, longer\n", 1300000000);
    src.Put("c.txt", "c\n");
    {
        TTar tar;
        Events ev;
        Configure(tar, ev, src.dir, archive);
        tar.FileSpec() = {"a.txt", "c.txt"};
        EXPECT_EQ(tar.Compress(), 2);
    }
    {
        TTar tar;
        Events ev;
        Configure(tar, ev, src.dir, archive);
        tar.FileSpec() = {"b.txt"};
        tar.SetSwitch(swDelete);
        // Deleting b.txt counts one.
        EXPECT_EQ(tar.Compress(), 1);
    }
    const std::string back = ScratchDir("tarup-back");
    Events rev;
    ExtractAll(archive, back, rev);
    EXPECT_EQ(Tree(back), (std::map<std::string, std::string>{{"a.txt", "second a, longer\n"}, {"c.txt", "c\n"}}));
    // After three runs the archive still ends in two zero blocks.
    EXPECT_EQ(ReadAll(archive).substr(ReadAll(archive).size() - 1024), kTarEnd);
    {
        TTar lister;
        std::vector<std::string> listed;
        // The listing shows only a.txt and c.txt, in that order.
        lister.OnRead = [&](TObject*, int, int) { listed.push_back(lister.EntryInfo.FileName); };
        lister.SetArchiveFile(archive);
        lister.FileSpec() = {"*.*"};
        lister.SetSwitch(swRead);
        lister.Compress();
        EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "c.txt"}));
    }

    // A GNU tar archive: deleting the long-named entry takes its 'L'
    // record along, and entries added after the others keep their names.
    const std::string listed = ReadAll(GzFixture("longnames.txt"));
    // The long leaf name, taken the same way as in the long-names reader test.
    const std::string leaf = listed.substr(listed.find('\n') + 1, listed.size() - listed.find('\n') - 2);
    const std::string gnu = Join(out, "gnu.tar");
    // Updates go to a copy, leaving the fixture unchanged.
    WriteAll(gnu, ReadAll(GzFixture("links-gnu.tar")));
    {
        TTar tar;
        Events ev;
        Configure(tar, ev, src.dir, gnu);
        // The same TTar deletes and then adds; only FileSpec and the switch change between the
        // runs.
        tar.FileSpec() = {leaf};
        tar.SetSwitch(swDelete);
        EXPECT_EQ(tar.Compress(), 1);
        tar.FileSpec() = {"c.txt"};
        tar.SetSwitch(swAdd);
        EXPECT_EQ(tar.Compress(), 1);
    }
    const std::string gback = ScratchDir("tarup-gnu");
    Events gev;
    ExtractAll(gnu, gback, gev);
    auto tree = Tree(gback);
    EXPECT_EQ(tree.count(leaf), 0u);
    EXPECT_EQ(tree.count("c.txt"), 1u);
    EXPECT_EQ(tree.count("hardlink.txt"), 1u);
    EXPECT_EQ(tree.size(), 3u);  // and the deep file, under its full name
}

TEST(TarWriter, DeletesByTheNameTheListShows) {
    // As "tar -C dir -cf x.tar ." stores names: behind "./".
    const std::string dir = ScratchDir("tarw-dot");
    const std::string archive = Join(dir, "dot.tar");
    // A "./" folder entry of type '5' with no data, two files under "./" and one without.
    WriteAll(archive, TarEntry("./", "", '5') + TarEntry("./a.txt", "alpha\n") + TarEntry("./sub/b.txt", "beta\n") +
                          TarEntry("c.txt", "gamma\n") + kTarEnd);
    auto listed = [&] {
        TDovex d;
        d.SetArchiveFile(archive);
        d.FileSpec() = {"*.*"};
        std::vector<std::string> names;
        d.OnRead = [&](TObject*, int, int) { names.push_back(d.EntryInfo.FileName); };
        d.ReadArchive();
        return names;
    };
    // The folder entry is not listed, and names keep their "./" as ".\" with backslashes.
    ASSERT_EQ(listed(), (std::vector<std::string>{".\\a.txt", ".\\sub\\b.txt", "c.txt"}));
    struct Case {
        std::string spec;  // put into FileSpec as the program does, unchanged
        int deleted;
        std::vector<std::string> left;
    };
    // The cases run in order on the same archive, each seeing what the one before left.
    const std::vector<Case> cases = {
        {".\\a.txt", 1, {".\\sub\\b.txt", "c.txt"}},  // as the list shows it
        {"sub\\b.txt", 1, {"c.txt"}},                // without the "./"
        {".\\a.txt", 0, {"c.txt"}},                   // gone already: said so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        TTar t;
        Events ev;
        ev.Watch(t);
        t.SetArchiveFile(archive);
        t.SetSwitch(swDelete);
        t.FileSpec().push_back(c.spec);
        EXPECT_EQ(t.Compress(), c.deleted);
        // 25172 is said only when nothing matched.
        EXPECT_EQ(ev.Count(25172), c.deleted ? 0 : 1);
        EXPECT_EQ(listed(), c.left);
    }
#ifndef _WIN32
    // After the deletions, tar can still list the archive.
    EXPECT_EQ(std::system(("tar -tf '" + archive + "' >/dev/null 2>&1").c_str()), 0);
#endif
}

TEST(TarWriter, NeverReplacesAFileThatIsNoTar) {
    Sources src("tarforeign-src");
    src.Put("a.txt", "a");
    const std::string archive = Join(ScratchDir("tarforeign"), "notes.tar");
    // 2000 bytes of 'n' are no TAR: Compress raises with 25242 and the file keeps its bytes.
    const std::string text(2000, 'n');
    WriteAll(archive, text);
    TTar tar;
    Events ev;
    Configure(tar, ev, src.dir, archive);
    tar.FileSpec() = {"a.txt"};
    EXPECT_THROW(tar.Compress(), E_RAISE);
    EXPECT_EQ(ev.Count(25242), 1);
    EXPECT_EQ(ReadAll(archive), text);
}

TEST(TarWriter, UpdatesOnlyAnArchiveItCanWalkToItsEnd) {
    Sources src("tarwalk-src");
    src.Put("new.txt", "new\n");
    const std::string dir = ScratchDir("tarwalk-up");
    // Three files of 3.5 KB: headers at 0, 4096 and 8192, the third's data
    // up to 12204, its padding to 12288, then the two end blocks.
    const std::string a = TarEntry("a.txt", std::string(3500, 'a')), b = TarEntry("b.txt", std::string(3500, 'b')),
                      c = TarEntry("c.txt", std::string(3500, 'c'));
    const std::string whole = a + b + c + kTarEnd;
    std::string damaged = whole;
    damaged[4096 + 103] ^= 1;  // the second header's mode field
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> kept;  // the old entries the new archive holds; none: refused with 25350
    };
    // The cuts fall at 9000 (in c's data, 8704 to 12204), 8292 (in c's header), 12250 (in c's
    // padding) and 12588 (in the end blocks, 12288 to 13312). In the last case, 1023 zeros and a
    // newline make one zero block followed by one block of junk.
    const std::vector<Case> cases = {
        {"cut inside the third entry's data", whole.substr(0, 9000), {}},
        {"cut inside a header", whole.substr(0, 8192 + 100), {}},
        {"cut inside the last entry's padding", whole.substr(0, 12250), {}},
        {"a damaged header", damaged, {}},
        {"whole", whole, {"a.txt", "b.txt", "c.txt"}},
        {"cut inside the end blocks", whole.substr(0, 12588), {"a.txt", "b.txt", "c.txt"}},
        {"a header with an empty name", a + TarEntry("", "e") + c + kTarEnd, {"a.txt", "", "c.txt"}},
        {"a block of junk behind one zero block", a + b + c + std::string(1023, '\0') + "\n",
         {"a.txt", "b.txt", "c.txt"}},
    };
    for (const Case& c : cases) {
        // Each case is run as an add and as a delete on a freshly written archive.
        for (const TSwitch sw : {swAdd, swDelete}) {
            SCOPED_TRACE(std::string(c.what) + (sw == swAdd ? ", add" : ", delete"));
            const std::string archive = Join(dir, "u.tar");
            WriteAll(archive, c.bytes);
            TTar tar;
            Events ev;
            std::vector<std::string> named;
            Configure(tar, ev, src.dir, archive);
            // Replaces the OnError that Configure installed, so the reported file name is kept
            // along with the id.
            tar.OnError = [&](TObject*, const std::string& FN, const std::string&, const std::string&, int id) {
                ev.errors.push_back(id);
                named.push_back(FN);
            };
            tar.FileSpec() = {sw == swAdd ? "new.txt" : "a.txt"};
            tar.SetSwitch(sw);
            // A refused update raises, reports only 25350, names the archive and leaves its bytes
            // unchanged.
            if (c.kept.empty()) {
                EXPECT_THROW(tar.Compress(), E_RAISE);
                EXPECT_EQ(ev.errors, std::vector<int>{25350});
                EXPECT_EQ(named, std::vector<std::string>{tar.ArchiveFile()});
                EXPECT_TRUE(ReadAll(archive) == c.bytes) << "the archive changed";
                continue;
            }
            EXPECT_EQ(tar.Compress(), 1);
            EXPECT_TRUE(ev.errors.empty());
            std::vector<std::string> expected = c.kept;
            // An add appends new.txt; a delete removes a.txt, which is the first kept entry in
            // every case that updates.
            if (sw == swAdd)
                expected.push_back("new.txt");
            else
                expected.erase(expected.begin());
            // The lister's walk shows which entries the archive holds afterwards, the unnamed one
            // included.
            TDovex d;
            std::vector<std::string> walked;
            d.OnReadFile = [&](TObject*, const std::string& name) { walked.push_back(name); };
            d.OnRead = [](TObject*, int, int) {};
            d.SetArchiveFile(archive);
            d.FileSpec() = {"*.*"};
            d.ReadArchive();
            EXPECT_EQ(walked, expected);
        }
    }
}

TEST(TarWriter, GzipTarLeavesOnlyACompleteTarGz) {
    Sources src("targz-src");
    src.Put("a.txt", Input("about.txt"));
    src.Put("b.txt", "b\n");
    const std::string out = ScratchDir("targz-out");
    const std::string archive = Join(out, "x.tar");
    {
        TTar tar;
        Events ev;
        Configure(tar, ev, src.dir, archive);
        // Checks that the TAR writer accepted the gzip-tar method.
        tar.SetCompressMethod(cmGzipTar);
        EXPECT_EQ(tar.CompressMethod(), cmGzipTar);
        tar.FileSpec() = {"*.txt"};
        tar.SetSwitch(swMove);
        tar.SetDeleteOptions(doFinal);
        EXPECT_EQ(tar.Compress(), 2);
        EXPECT_TRUE(ev.errors.empty());
    }
    // Only the .tar.gz is left; the intermediate TAR is gone.
    EXPECT_FALSE(os::FileExists(archive));
    EXPECT_TRUE(os::FileExists(archive + ".gz"));
    EXPECT_FALSE(os::FileExists(Join(src.dir, "a.txt")));  // the move went through
    const std::string back = ScratchDir("targz-back");
    Events rev;
    ExtractAll(archive + ".gz", back, rev);
    auto tree = Tree(back);
    // Drops the inner x.tar if extraction left it; erasing an absent key does nothing.
    tree.erase("x.tar");
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"a.txt", Input("about.txt")}, {"b.txt", "b\n"}}));

    // When the .tar.gz cannot be written the TAR stays.
    src.Put("c.txt", "c\n");
    // A read-only .tar.gz cannot be written: 25136 is said once and the TAR stays.
    os::SetAttributes(archive + ".gz", os::faReadOnly);
    TTar tar;
    Events ev;
    Configure(tar, ev, src.dir, archive);
    tar.SetCompressMethod(cmGzipTar);
    tar.FileSpec() = {"c.txt"};
    tar.Compress();
    EXPECT_EQ(ev.Count(25136), 1);
    EXPECT_TRUE(os::FileExists(archive));
    // Clears the read-only attribute again.
    os::SetAttributes(archive + ".gz", os::faArchive);
}

#ifndef _WIN32
// ===================================================================== peers read ours

std::string Output(const std::string& command) {
    // Runs the command and returns everything it writes to stdout, or an empty string when popen
    // fails.
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(GzipTarInterop, PeersReadOurGzipAndTarFiles) {
    BRAMBLE_NEED_FIXTURE(Join("in", "about.txt"));
    BRAMBLE_NEED_FIXTURE(Join("in", "big.bin"));
    Sources src("interop-src");
    src.Put("about.txt", Input("about.txt"), 1234567890);
    src.Put("big.bin", Input("big.bin"), 1234567890);
    src.Put("empty.txt", "", 1234567890);
    const std::string out = ScratchDir("interop-out");
    {
        TGZip gz;
        gz.SetDefaultDir(src.dir);
        gz.SetArchiveFile(Join(out, "x.gz"));
        gz.FileSpec() = {"*"};
        // Writes the members with dtDeflateX.
        gz.SetDeflateType(dtDeflateX);
        EXPECT_EQ(gz.Compress(), 3);
    }
    for (const std::string name : {"about.txt", "big.bin", "empty.txt"}) {
        SCOPED_TRACE(name);
        const std::string gzPath = Join(out, name + ".gz");
        // gzip -t must accept each member.
        EXPECT_EQ(std::system(("gzip -t '" + gzPath + "'").c_str()), 0);
        // -N takes the stored name (and time) whatever the .gz is called.
        const std::string renamed = Join(ScratchDir("interop-gzn"), "renamed.gz");
        WriteAll(renamed, ReadAll(gzPath));
        // -dN runs in renamed.gz's folder, so the restored file lands beside it.
        EXPECT_EQ(std::system(("cd \"$(dirname '" + renamed + "')\" && gzip -dN renamed.gz").c_str()), 0);
        // An empty member carries no name: gzip falls back on the .gz's.
        const bool empty = name == "empty.txt";
        // An empty member stores no name, so gzip names the output after the .gz less its
        // extension.
        const std::string restored = Join(ExtractFilePath(renamed), empty ? "renamed" : name);
        ASSERT_TRUE(os::FileExists(restored));
        EXPECT_TRUE(ReadAll(restored) == (empty ? std::string() : Input(name)));
        // -N also restores the stored time, 1234567890.
        EXPECT_EQ(UnixTimeOf(restored), 1234567890);
    }

    const std::string archive = Join(out, "t.tar");
    TTar tar;
    tar.SetDefaultDir(src.dir);
    tar.SetArchiveFile(archive);
    tar.FileSpec() = {"*"};
    EXPECT_EQ(tar.Compress(), 3);
    // TZ=UTC makes the listing show times in UTC. Each line must carry the size, the UTC form of
    // 1234567890 and the name.
    const std::string listing = Output("TZ=UTC tar tvf '" + archive + "' 2>&1");
    EXPECT_NE(listing.find("102400 2009-02-13 23:31 big.bin"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 0 2009-02-13 23:31 empty.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::to_string(Input("about.txt").size()) + " 2009-02-13 23:31 about.txt"),
              std::string::npos)
        << listing;

    TTar tgz;
    tgz.SetDefaultDir(src.dir);
    tgz.SetArchiveFile(Join(out, "z.tar"));
    tgz.SetCompressMethod(cmGzipTar);
    tgz.FileSpec() = {"*"};
    EXPECT_EQ(tgz.Compress(), 3);
    const std::string unpacked = ScratchDir("interop-xzf");
    // tar xzf must unpack the .tar.gz with its contents and times intact.
    EXPECT_EQ(std::system(("tar xzf '" + Join(out, "z.tar.gz") + "' -C '" + unpacked + "'").c_str()), 0);
    EXPECT_TRUE(ReadAll(Join(unpacked, "big.bin")) == Input("big.bin"));
    EXPECT_TRUE(ReadAll(Join(unpacked, "about.txt")) == Input("about.txt"));
    EXPECT_EQ(UnixTimeOf(Join(unpacked, "big.bin")), 1234567890);
}
#endif

}  // namespace
}  // namespace bramble
