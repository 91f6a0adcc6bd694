// The lister's own header walks (LHA, BH, ARJ, ARC/PAK, ZOO, HA, RAR, ACE):
// listings of real archives against what the peer tools list (written next
// to the fixtures by make-fixtures), and hand-made headers for the kinds no
// tool here writes and for damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/lister/dovex.h"
#include "engine/core/crc.h"
#include "engine/core/exception.h"
#include "engine/core/helpers.h"
#include "engine/core/os.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::CorpusAbsent;
using test::CorpusDir;
using test::CorpusPresent;
using test::FixturesDir;
using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// One entry as the OnRead handler saw it: the name turned to '/' separators for comparison with
// peer listings, the two sizes copied out, and the whole TEntryInfo kept so hand-made tests can
// check single fields.
struct Row {
    std::string name;  // '/' separators
    int64_t size = 0;
    int64_t packed = 0;
    TEntryInfo info;
};

// Result of one List call; rows keep the order in which OnRead fired, which Disagreement relies on
// when it compares position by position.
struct Listing {
    TArcType kind = atNA;
    std::vector<Row> rows;
    int fileCount = 0;
    // Set only when E_RAISE escapes ReadArchive; rows gathered before the error are kept and
    // fileCount is still read afterwards.
    bool raised = false;
    // Counts every OnNextVolume call, whether or not the handler found the volume.
    int volumesAsked = 0;
};

// Detection can hand an archive to another lister, for example a self-extractor or a kind outside
// this set; the peer and truncation tests skip any kind not named here.
bool IsMyKind(TArcType t) {
    switch (t) {
        case atLha: case atLhaExe: case atLzh: case atLzhExe: case atBh: case atBhExe: case atArj:
        case atArjExe: case atArc: case atArcExe: case atPak: case atPakExe: case atZoo: case atHa:
        case atRar: case atRarExe: case atACE: case atAceExe: return true;
        default: return false;
    }
}

// The next volume of a set named NAME.partN.rar (any digit count).
std::string NextPartName(const std::string& current) {
    // Works on a lower-cased copy to find ".part" and ".rar", but builds the result from the
    // original, so the name keeps its case: "Set.Part09.rar" gives "Set.Part10.rar".
    std::string lower = current;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t part = lower.rfind(".part");
    size_t dot = lower.rfind(".rar");
    // The last ".rar" must come after ".part" with at least one character between them; otherwise
    // the name is not part of a numbered set and the empty result tells the caller there is no
    // guess.
    if (part == std::string::npos || dot == std::string::npos || dot <= part + 5) return {};
    std::string digits = current.substr(part + 5, dot - part - 5);
    if (!IsDigits(digits)) return {};
    // The number is padded back to the old digit count, so "x.part01.rar" becomes "x.part02.rar";
    // once the count grows past that width, as in "x.part99.rar" to "x.part100.rar", it keeps the
    // longer form.
    std::string next = std::to_string(std::stoi(digits) + 1);
    while (next.size() < digits.size()) next = "0" + next;
    return current.substr(0, part + 5) + next + current.substr(dot);
}

// Runs one TDovex walk and collects what it reports. SetArchiveFile comes first because ArcType is
// read straight after it, before the specs and the folder option are set and before the walk
// starts.
Listing List(const std::string& path, bool showDirs = false, std::vector<std::string> spec = {"*.*"}) {
    Listing out;
    TDovex d;
    d.SetArchiveFile(path);
    out.kind = d.ArcType();
    d.SetFileSpec(spec);
    d.SetShowBlankDirs(showDirs);
    std::string current = path;
    // When the lister asks for a volume it cannot find, the handler tries the next .partN.rar
    // after the last volume it accepted. It clears cancel only when the file exists, so a missing
    // volume ends the walk. The lambdas capture locals by reference, which is fine because they
    // run only inside ReadArchive in this call.
    d.OnNextVolume = [&](TObject*, std::string& name, const std::string&, bool exists, bool& cancel) {
        ++out.volumesAsked;
        if (!exists) {
            std::string next = NextPartName(current);
            if (!next.empty() && os::FileExists(next)) name = next;
        }
        if (os::FileExists(name)) {
            cancel = false;
            // Later guesses count from the volume just accepted, so part2 leads to part3 and not
            // back to part2.
            current = name;
        }
    };
    d.OnRead = [&](TObject*, int, int) {
        Row r;
        r.name = BackslashToSlash(d.EntryInfo.FileName);
        r.size = d.EntryInfo.UnpackedSize;
        r.packed = d.EntryInfo.PackedSize;
        r.info = d.EntryInfo;
        out.rows.push_back(r);
    };
    // E_RAISE is caught so tests on damaged input can assert that the walk did not raise, instead
    // of failing with an uncaught exception.
    try {
        d.ReadArchive();
    } catch (const E_RAISE&) {
        out.raised = true;
    }
    out.fileCount = d.FileCount();
    return out;
}

// ---- peer listings ------------------------------------------------------------------

struct PeerRow {
    std::string name;
    int64_t size = 0;
    // -1 marks a peer that printed "-" for the packed size; Disagreement then skips the packed
    // comparison for that row.
    int64_t packed = -1;
};

// NAME<TAB>SIZE<TAB>PACKED<TAB>KIND lines; folders and empty names left out.
std::vector<PeerRow> ReadPeer(const std::string& file) {
    // Splits the text on '\n', so a last line with no newline is still read, and each line on
    // '\t'. Lines with fewer than four fields, such as a blank trailing line, are skipped.
    std::vector<PeerRow> rows;
    std::string text = ReadAll(file);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::vector<std::string> f;
        size_t s = 0;
        // Each tab ends one field; the text after the last tab becomes the final field on the next
        // line.
        for (size_t t; (t = line.find('\t', s)) != std::string::npos; s = t + 1) f.push_back(line.substr(s, t - s));
        f.push_back(line.substr(s));
        // A kind of "d" or a name ending in '/' is a folder; folders are dropped because the
        // lister is called without ShowBlankDirs.
        if (f.size() < 4 || f[3] == "d" || f[0].empty() || f[0].back() == '/') continue;
        PeerRow r;
        r.name = f[0];
        r.size = std::stoll(f[1]);
        r.packed = f[2] == "-" ? -1 : std::stoll(f[2]);
        rows.push_back(r);
    }
    return rows;
}

// Names the peers print as they are: ASCII without the '?' they put for
// characters they cannot show.
bool Ascii(const std::string& s) {
    // A name with a control byte, a byte above 0x7E or a '?' is not compared by name at all; only
    // its sizes are checked.
    return std::all_of(s.begin(), s.end(),
                       [](char c) {
                           unsigned char u = static_cast<unsigned char>(c);
                           return u >= 0x20 && u < 0x7F && u != '?';
                       });
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty when the listing agrees with the peer's, name for name (ASCII names;
// lhasa lower-cases DOS names, so without case) and size for size.
std::string Disagreement(const Listing& ours, const std::vector<PeerRow>& peer, bool comparePacked) {
    // Returns the first difference as text. A different entry count ends the check at once,
    // because the rows are then compared by index.
    if (ours.rows.size() != peer.size())
        return "entries " + std::to_string(ours.rows.size()) + " vs " + std::to_string(peer.size());
    for (size_t i = 0; i < peer.size(); ++i) {
        const Row& o = ours.rows[i];
        const PeerRow& p = peer[i];
        // Names are compared only when both sides are printable ASCII, and both are lower-cased
        // first, so "README.TXT" matches "readme.txt".
        if (Ascii(o.name) && Ascii(p.name) && Lower(o.name) != Lower(p.name))
            return "name " + o.name + " vs " + p.name;
        if (o.size != p.size) return o.name + ": size " + std::to_string(o.size) + " vs " + std::to_string(p.size);
        // The packed size is compared only when the caller asks for it and the peer printed a
        // number.
        if (comparePacked && p.packed >= 0 && o.packed != p.packed)
            return o.name + ": packed " + std::to_string(o.packed) + " vs " + std::to_string(p.packed);
    }
    return {};
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test comes first, so a tail longer than s returns false and compare never gets an
    // out-of-range position.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every file under dir, as paths relative to it with '/' between parts.
void Walk(const std::string& dir, const std::string& rel, std::vector<std::string>& out) {
    // Recurses into each folder with the relative path extended by "/name", skips "." and "..",
    // and closes the finder once First or Next stops returning 0.
    os::Finder finder;
    os::FindData fd;
    for (int rc = finder.First(Join(dir, "*"), fd); rc == 0; rc = finder.Next(fd)) {
        if (fd.name == "." || fd.name == "..") continue;
        std::string r = rel.empty() ? fd.name : rel + "/" + fd.name;
        if (fd.attributes & os::faDirectory)
            Walk(Join(dir, fd.name), r, out);
        else
            out.push_back(r);
    }
    finder.Close();
}

std::string Native(const std::string& root, const std::string& rel) {
    // Joins one '/'-separated part at a time, so "lha/x/a.lzh" under root becomes
    // Join(Join(Join(root, "lha"), "x"), "a.lzh") with the platform's separator.
    std::string path = root;
    size_t s = 0;
    for (size_t t; (t = rel.find('/', s)) != std::string::npos; s = t + 1) path = Join(path, rel.substr(s, t - s));
    return Join(path, rel.substr(s));
}

// Archives the comparison leaves out, with the reason.
const std::map<std::string, std::string>& Excluded() {
    // Keys are archive paths relative to their root, the same form as in byArchive. Only the keys
    // are looked up; the values record the reason.
    static const std::map<std::string, std::string> m = {
        // Header level 3 is not read (the walk stops at such a header).
        {"lha/lha_os2_208/h3_lfn.lzh", "level 3"},
        {"lha/lha_os2_208/h3_lh0.lzh", "level 3"},
        {"lha/lha_os2_208/h3_lh5.lzh", "level 3"},
        {"lha/lha_os2_208/h3_subdir.lzh", "level 3"},
        {"libarchive/test_read_format_lha_header3.lzh", "level 3"},
        // Deliberately malformed RAR test archives that lsar repairs.
        {"libarchive/test_read_format_rar_overflow.rar", "no main header"},
        {"libarchive/test_read_format_rar_symlink_huge.rar", "malformed"},
        {"libarchive/test_read_format_rar_ppmd_use_after_free.rar", "malformed"},
        {"libarchive/test_read_format_rar_ppmd_use_after_free2.rar", "malformed"},
        {"libarchive/test_read_format_rar_seek_data_cursor0.rar", "two markers"},
        // RAR format 5 is not walked.
        {"misc/patool-p.rar", "format 5"},
        // Detection takes a "-lhd-" text in the program stub for the first
        // header.
        {"lha/explzh_723/declha_sfx_ansi.exe", "detection"},
        {"lha/explzh_723/declha_sfx_unicode.exe", "detection"},
    };
    return m;
}

TEST(ListerDosPeers, ListingsAgreeWithLhaLhasaAndLsarOnCorpusAndFixtures) {
    // Each peer listing under peers/ names its archive by its own path minus the peer suffix.
    // Listings under peers/corpus/ point into the corpus directory, and the rest point into the
    // fixtures.
    const std::string peers = Join(FixturesDir(), "peers");
    std::vector<std::string> files;
    Walk(peers, "", files);
    // archive (root, rel) -> listing files of its peers
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> byArchive;
    for (const std::string& f : files) {
        std::string rel = f, root = FixturesDir();
        bool corpus = rel.rfind("corpus/", 0) == 0;
        if (corpus) {
            // Drops the seven characters of "corpus/", so "corpus/lha/a.lzh.lha.tsv" leaves
            // "lha/a.lzh.lha.tsv" with the corpus as its root.
            rel = rel.substr(7);
            root = CorpusDir();
        }
        std::string archive;
        // Suffix lengths: ".lhasa.tsv" is 10 characters and ".lha.tsv" is 8. The longer suffix is
        // tested first because a name ending in ".lhasa.tsv" does not also end in ".lha.tsv", but
        // any ".tsv" check would take both.
        if (EndsWith(rel, ".lhasa.tsv"))
            archive = rel.substr(0, rel.size() - 10);
        else if (EndsWith(rel, ".lha.tsv"))
            archive = rel.substr(0, rel.size() - 8);
        else if (EndsWith(Lower(rel), ".tsv")) {
            archive = rel.substr(0, rel.size() - 4);
            // Everything after the last dot. With no dot, npos + 1 wraps to 0 and the whole name
            // is taken, which then matches none of the kinds and is skipped.
            std::string ext = Lower(archive.substr(archive.find_last_of('.') + 1));
            if (ext != "arj" && ext != "arc" && ext != "zoo" && ext != "rar" && ext != "exe" && ext != "a01")
                continue;  // the other lister's kinds
        } else {
            continue;
        }
        if (archive == "volumes.a01") continue;  // summed into volumes.arj below
        // An archive can gather several listings here, one for each peer that listed it.
        byArchive[{root, archive}].push_back(Join(peers, "") + f);
    }
    const bool corpus = CorpusPresent();
    // Guards against a missing or empty peers directory, which would otherwise let the loop below
    // pass after comparing nothing.
    ASSERT_GT(byArchive.size(), corpus ? 230u : 8u) << "peer listings missing in " << peers;

    int compared = 0, lhaCompared = 0, rarVolumeSets = 0;
    for (const auto& [key, peerFiles] : byArchive) {
        const auto& [root, rel] = key;
        if (Excluded().count(rel)) continue;
        const std::string path = Native(root, rel);
        // Listed once for each archive, however many peer listings it has; the listing is then
        // checked against each of them.
        Listing ours = List(path);
        // Detection decides the kind; archives it does not give to these
        // walks (PMA, some self-extractors) are not theirs to list.
        if (!IsMyKind(ours.kind)) continue;
        EXPECT_FALSE(ours.raised) << rel;

        bool lha = false;
        std::vector<std::string> why;
        bool agreed = false;
        // Agreement with any one peer is enough. The reasons from all peers are kept so that a
        // failure shows each mismatch.
        for (const std::string& pf : peerFiles) {
            std::vector<PeerRow> peer = ReadPeer(pf);
            bool lhaPeer = EndsWith(pf, ".lha.tsv") || EndsWith(pf, ".lhasa.tsv");
            lha = lha || lhaPeer;
            // The peer listing of volumes.a01 is merged into each peer listing of volumes.arj: a
            // name present in both gets both sizes added, and a name found only in the second
            // volume is appended.
            if (rel == "volumes.arj") {
                // The split entry is listed once with the sizes of both parts.
                std::vector<PeerRow> second = ReadPeer(Join(peers, "volumes.a01.tsv"));
                for (const PeerRow& p : second) {
                    auto same = std::find_if(peer.begin(), peer.end(), [&](const PeerRow& q) { return q.name == p.name; });
                    if (same != peer.end()) {
                        same->size += p.size;
                        same->packed += p.packed;
                    } else {
                        peer.push_back(p);
                    }
                }
            }
            // Packed sizes are not compared against the LHA peers' listings.
            std::string d = Disagreement(ours, peer, !lhaPeer);
            if (d.empty()) agreed = true;
            why.push_back(pf + ": " + d);
        }
        std::string all;
        for (const std::string& w : why) all += "\n  " + w;
        EXPECT_TRUE(agreed) << rel << all;
        ++compared;
        if (lha) ++lhaCompared;
        // Counts archives named like NAME.partN.rar, since only those give NextPartName a result.
        if (NextPartName(path) != "") ++rarVolumeSets;
    }
    // The skip comes after the loop, so the fixtures are still compared without the corpus; the
    // count thresholds below hold only for the full corpus.
    if (!corpus) GTEST_SKIP() << "compared the fixtures only: " << CorpusAbsent();
    EXPECT_GT(lhaCompared, 190);
    EXPECT_GT(compared - lhaCompared, 30);
    EXPECT_GE(rarVolumeSets, 4);
}

TEST(ListerDosPeers, SplitArjEntryIsListedOnceAndARefusedVolumeEndsQuietly) {
    const std::string path = Join(FixturesDir(), "volumes.arj");
    // big.bin runs across volumes.arj and volumes.a01. The handler is asked once, and the entry is
    // listed once with its full 102400 bytes.
    Listing set = List(path);
    ASSERT_EQ(set.rows.size(), 2u);
    EXPECT_EQ(set.rows[0].name, "big.bin");
    EXPECT_EQ(set.rows[0].size, 102400);
    EXPECT_EQ(set.rows[1].name, "hello.txt");
    EXPECT_EQ(set.volumesAsked, 1);
    EXPECT_EQ(set.fileCount, 2);

    // Without anyone to answer for the next volume the walk stops where the
    // set goes on, without an error.
    TDovex d;
    d.SetArchiveFile(path);
    d.SetFileSpec({"*.*"});
    int listed = 0, errors = 0;
    d.OnRead = [&](TObject*, int, int) { ++listed; };
    d.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int) { ++errors; };
    EXPECT_NO_THROW(d.ReadArchive());
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(errors, 0);

    // A second run numbers the volumes from the start again.
    Listing again = List(path);
    EXPECT_EQ(again.rows.size(), 2u);
}

TEST(ListerDosPeers, OldStyleRarVolumesFollowFromRarToR00AndR01) {
    BRAMBLE_NEED_CORPUS();
    // The libarchive set renamed the way older RAR versions name volumes.
    std::string dir = ScratchDir("lister_rar_volumes");
    // The three parts of a numbered set are copied under the old .rar, .r00, .r01 names.
    // NextPartName returns nothing for these names, so each volume is found only because the name
    // the lister proposes exists.
    const char* parts[] = {"set.rar", "set.r00", "set.r01"};
    for (int i = 0; i < 3; ++i)
        WriteAll(Join(dir, parts[i]),
                 ReadAll(Native(CorpusDir(), "libarchive/test_rar_multivolume_single_file.part" +
                                                 std::to_string(i + 1) + ".rar")));
    Listing l = List(Join(dir, "set.rar"));
    ASSERT_EQ(l.kind, atRar);
    ASSERT_EQ(l.rows.size(), 1u);
    EXPECT_EQ(l.rows[0].name, "LibarchiveAddingTest.html");
    EXPECT_EQ(l.rows[0].size, 20111);
    int64_t packed = 0;
    // The sum of the three file sizes is an upper bound, because the volumes hold headers besides
    // the packed data. The lower bound, half the unpacked size, shows that the parts of the entry
    // in later volumes were added.
    for (int i = 0; i < 3; ++i) packed += static_cast<int64_t>(ReadAll(Join(dir, parts[i])).size());
    EXPECT_GT(l.rows[0].packed, 20111 / 2);
    EXPECT_LT(l.rows[0].packed, packed);
    // Two requests: one for .r00 and one for .r01.
    EXPECT_EQ(l.volumesAsked, 2);
}

// ---- hand-made archives ------------------------------------------------------------

void Put16(std::string& s, size_t at, uint32_t v) {
    // Grows the string as needed and writes little-endian, so bytes past the old end and before at
    // become zero.
    if (s.size() < at + 2) s.resize(at + 2);
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t at, uint32_t v) {
    // Low half first: Put32(s, 0, 0x01020304) stores 04 03 02 01.
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}
std::string Le16(uint32_t v) {
    std::string s;
    Put16(s, 0, v);
    return s;
}
std::string Le32(uint32_t v) {
    std::string s;
    Put32(s, 0, v);
    return s;
}

std::string Stamp(TDateTime t) {
    int y, mo, d, h, mi, se;
    DecodeDateTime(t, y, mo, d, h, mi, se);
    char buf[32];
    // A fixed-width text, so date checks compare exactly and a wrong field shows in the failure
    // message.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, se);
    return buf;
}

// DOS date in the high word and time in the low word: year 21 counts from 1980, giving 2001; month
// 2; day 3; hour 4; minute 5; seconds 3 in two-second units, giving 6. The tests expect
// "2001-02-03 04:05:06".
constexpr uint32_t kDos2001 = (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u;

std::string Write(const std::string& name, const std::string& bytes) {
    // Writing again under the same name overwrites the file, as the PAK test does with dirs.arc.
    std::string path = Join(ScratchDir("lister_dos"), name);
    WriteAll(path, bytes);
    return path;
}

// A 37-byte fixed header, then the name, then the data. The word at 4 is the header size and grows
// with the name. The test below reads back byte 7 as VersionMadeBy, byte 8 as VersionNeeded, byte
// 9 as flags, byte 10 as the method, 15 as the packed size, 19 as the unpacked size, 23 as the
// CRC, 27 as the attributes and 33 as the name length.
std::string BhEntry(const std::string& name, const std::string& data, uint8_t flags, uint8_t method) {
    std::string h(37, '\0');
    Put32(h, 0, 0x07054842);
    Put16(h, 4, 37 + static_cast<uint32_t>(name.size()));
    h[6] = 37;
    h[7] = 20;
    h[8] = 10;
    h[9] = static_cast<char>(flags);
    h[10] = static_cast<char>(method);
    Put32(h, 11, kDos2001);
    Put32(h, 15, static_cast<uint32_t>(data.size()));
    // The unpacked size is fixed at 1000 whatever the data, so the test can tell the two size
    // fields apart.
    Put32(h, 19, 1000);
    Put32(h, 23, 0xCAFEBABE);
    Put16(h, 27, 0x21);
    Put16(h, 33, static_cast<uint32_t>(name.size()));
    return h + name + data;
}

TEST(ListerDosHandMade, BhEntriesGiveTheirFieldsAndAZeroSizeHeaderIsPassedOver) {
    std::string hidden = BhEntry("HIDDEN.TXT", "xyz", 0, 0);
    // A header size of 0: the walk is expected to pass over this entry and still find B.TXT after
    // it.
    Put16(hidden, 4, 0);
    std::string bytes = BhEntry("DOCS\\A.TXT", std::string(100, 'a'), 0x07, 8) + hidden +
                        BhEntry("B.TXT", std::string(12 + 5, 'b'), 0x00, 1);
    Listing l = List(Write("two.bh", bytes));
    ASSERT_EQ(l.kind, atBh);
    ASSERT_EQ(l.rows.size(), 2u);
    const TEntryInfo& a = l.rows[0].info;
    EXPECT_EQ(a.FileName, "DOCS\\A.TXT");
    // Flags 0x07 on the first entry are read as encrypted; B.TXT has flags 0 and method 1.
    EXPECT_TRUE(a.Encrypted);
    EXPECT_EQ(a.MethodCode, 8);
    EXPECT_EQ(a.MethodName, "DeflateS");
    EXPECT_EQ(a.PackedSize, 100);
    EXPECT_EQ(a.UnpackedSize, 1000);
    EXPECT_EQ(a.CRC, 0xCAFEBABEu);
    EXPECT_EQ(a.VersionMadeBy, 20);
    EXPECT_EQ(a.VersionNeeded, 10);
    EXPECT_EQ(a.Attr, 0x21);
    EXPECT_EQ(Stamp(a.DateTime), "2001-02-03 04:05:06");
    EXPECT_EQ(l.rows[1].info.FileName, "B.TXT");
    EXPECT_EQ(l.rows[1].info.MethodName, "Fused");
}


// ZOO: archive header, then a chain of 58-byte entries with a variable part.
std::string ZooArchive(const std::vector<std::string>& entries) {
    // The text is padded to 20 bytes. Then come the tag each entry also starts with, the
    // first-entry offset 42 at byte 24 and its negation at byte 28. The header is padded to 42, so
    // the first entry starts exactly where the offset says.
    std::string a = "ZOO 2.10 Archive.\x1a";
    a.resize(20, '\0');
    a += Le32(0xFDC4A7DC) + Le32(42) + Le32(static_cast<uint32_t>(-42)) + "\x02\x01\x01";
    a.resize(42, '\0');
    for (const std::string& e : entries) a += e;
    return a;
}

std::string ZooEntry(uint32_t next, const std::string& shortName, const std::string& dir, uint32_t size,
                     uint8_t deleted = 0, const std::string& longName = "") {
    // 58 fixed bytes and then the long name and folder. The next-entry offset is at 6, the CRC at
    // 18, the size at 20, the packed size (half the size) at 24, the deleted flag at 30, and a
    // short name of up to 12 bytes at 38.
    std::string e(58, '\0');
    Put32(e, 0, 0xFDC4A7DC);
    e[4] = 2;
    e[5] = 1;
    Put32(e, 6, next);
    // The test expects this stored form to read back as 2001-02-03 04:05:06.
    Put32(e, 14, SwapWords(kDos2001));
    Put16(e, 18, 0x1234);
    Put32(e, 20, size);
    Put32(e, 24, size / 2);
    e[28] = 2;
    e[29] = 1;
    e[30] = static_cast<char>(deleted);
    for (size_t i = 0; i < shortName.size() && i < 12; ++i) e[38 + i] = shortName[i];
    // The variable part's length is the long name plus the folder plus two; bytes 56 and 57 give
    // the two lengths separately.
    Put16(e, 51, static_cast<uint32_t>(longName.size() + dir.size() + 2));
    e[56] = static_cast<char>(longName.size());
    e[57] = static_cast<char>(dir.size());
    return e + longName + dir;
}

TEST(ListerDosHandMade, ZooChainListsForwardAndEndsAtABackOrSelfPointer) {
    // Entries at 42, 42+58+8=108, ...: docs/old + A.TXT, then B.TXT, then
    // the empty end entry.
    std::string e1 = ZooEntry(108, "A.TXT", "docs/old", 100);
    // e1 is 58 bytes plus the 8-byte "docs/old", so e2 starts at 42 + 66 = 108. e2 has no variable
    // text and ends at 108 + 58 = 166, where the end entry starts.
    ASSERT_EQ(42 + e1.size(), 108u);
    std::string e2 = ZooEntry(166, "B.TXT", "", 50);
    std::string end = ZooEntry(0, "", "", 0);
    Listing l = List(Write("chain.zoo", ZooArchive({e1, e2, end})));
    ASSERT_EQ(l.kind, atZoo);
    ASSERT_EQ(l.rows.size(), 2u);
    // The folder's '/' separators come back as '\\' before the short name.
    EXPECT_EQ(l.rows[0].info.FileName, "docs\\old\\A.TXT");
    EXPECT_EQ(l.rows[0].info.CRC, 0x1234u);
    EXPECT_EQ(l.rows[0].info.PackedSize, 50);
    EXPECT_EQ(l.rows[0].info.MethodName, "Fastest");
    EXPECT_EQ(Stamp(l.rows[0].info.DateTime), "2001-02-03 04:05:06");
    EXPECT_EQ(l.rows[1].info.FileName, "B.TXT");

    // The second entry points back to the first, or to itself: each entry
    // is listed once and the walk ends.
    for (uint32_t target : {42u, 108u}) {
        std::string loop = ZooEntry(target, "B.TXT", "", 50);
        Listing bad = List(Write("loop.zoo", ZooArchive({e1, loop, end})));
        EXPECT_FALSE(bad.raised);
        ASSERT_EQ(bad.rows.size(), 2u) << target;
    }
    // A deleted entry is not listed; a long name wins over the short one.
    std::string del = ZooEntry(166, "GONE.TXT", "", 5, 1);
    std::string lng = ZooEntry(108, "LONGNA~1.TXT", "", 7, 0, "long name.txt");
    Listing mixed = List(Write("mixed.zoo", ZooArchive({lng, del, end})));
    ASSERT_EQ(mixed.rows.size(), 1u);
    EXPECT_EQ(mixed.rows[0].info.FileName, "long name.txt");

    // The first-entry offset and its negated copy must add up to 0.
    std::string broken = ZooArchive({e1, e2, end});
    // Byte 28 holds the negated copy; with it zeroed the pair no longer adds up to 0, and nothing
    // is listed.
    Put32(broken, 28, 0);
    EXPECT_TRUE(List(Write("broken.zoo", broken)).rows.empty());
}

std::string HaEntry(uint8_t type, const std::string& path, const std::string& name, const std::string& data,
                    uint32_t size) {
    // Byte 0 carries 0x20 in its high nibble, which the test reads back as VersionMadeBy 2, and
    // the type in its low nibble: 2 lists as HSC, 0 as Cpy and 14 as a folder. Then come the
    // packed size (the data size), the size, the CRC and Unix seconds, and after that the path and
    // name, each ended by a NUL.
    std::string h(17, '\0');
    h[0] = static_cast<char>(0x20 | type);
    Put32(h, 1, static_cast<uint32_t>(data.size()));
    Put32(h, 5, size);
    Put32(h, 9, 0xDEADBEEF);
    Put32(h, 13, 981173106);  // 2001-02-03 04:05:06 UTC
    return h + path + '\0' + name + '\0' + "\x01\x20" + data;
}

TEST(ListerDosHandMade, HaEntriesJoinPathAndNameAndKeepTheirStoredTime) {
    // "HA" and then an entry count of 3. The third entry's path "SUB" ends in byte 0xFF, which the
    // expected name shows turned into a '\\' between path and name.
    std::string bytes = std::string("HA") + Le16(3) + HaEntry(2, "", "A.TXT", "packed", 40) +
                        HaEntry(14, "", "SUB", "", 0) + HaEntry(0, std::string("SUB") + '\xff', "B.TXT", "bb", 2);
    Listing l = List(Write("three.ha", bytes));
    ASSERT_EQ(l.kind, atHa);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].info.FileName, "A.TXT");
    EXPECT_EQ(l.rows[0].info.MethodName, "HSC");
    EXPECT_EQ(l.rows[0].info.PackedSize, 6);
    EXPECT_EQ(l.rows[0].info.UnpackedSize, 40);
    EXPECT_EQ(l.rows[0].info.CRC, 0xDEADBEEFu);
    EXPECT_EQ(l.rows[0].info.VersionMadeBy, 2);
    // Unix seconds, so the expected value goes through UnixToDateTime instead of a DOS stamp.
    EXPECT_EQ(l.rows[0].info.DateTime, UnixToDateTime(981173106));
    EXPECT_EQ(l.rows[2].info.FileName, "SUB\\B.TXT");
    EXPECT_EQ(l.rows[2].info.MethodName, "Cpy");
}

// A record is a zero check word, the body size and the body. The body is type 0, the flags, the
// "**ACE**" text, four version, host and volume bytes, and zero fields. The tests pass flag 0x0800
// on both volumes of a set.
std::string AceMain(uint16_t flags = 0) {
    std::string body;
    body += '\0';  // type
    body += Le16(flags);
    body += "**ACE**";
    body += "\x14\x14\x02\x00";  // versions 20, host, volume number
    body += Le32(0) + std::string(8, '\0');
    body += "\x04" "ABCD";  // an authenticity text inside the header
    return Le16(0) + Le16(static_cast<uint32_t>(body.size())) + body;
}

std::string AceFile(const std::string& name, const std::string& data, uint32_t size, uint16_t flags,
                    uint32_t attr = 0x20) {
    std::string body;
    // Type 1, and flag 1 is always added to the caller's flags. The body holds packed size (the
    // data size), size, DOS time, attributes and CRC, then two method bytes, two zero words, the
    // name length and the name; the data follows the record.
    body += '\x01';
    body += Le16(flags | 0x0001);
    body += Le32(static_cast<uint32_t>(data.size())) + Le32(size) + Le32(kDos2001) + Le32(attr) + Le32(0x01020304);
    body += "\x01\x03" + Le16(0) + Le16(0) + Le16(static_cast<uint32_t>(name.size())) + name;
    return Le16(0) + Le16(static_cast<uint32_t>(body.size())) + body + data;
}

TEST(ListerDosHandMade, AceFilesListAcrossVolumesWithSummedPackedSizes) {
    std::string dir = ScratchDir("lister_ace");
    std::string first = Join(dir, "set.ace");
    // A.TXT carries 0x4000, which is read as encrypted. BIG.BIN carries 0x2000 here and 0x1000 in
    // the next volume. The test expects it once, with 10 + 15 = 25 packed bytes, equal to its size
    // of 25.
    WriteAll(first, AceMain(0x0800) + AceFile("A.TXT", "aaaa", 4, 0x4000) + AceFile("SUB", "", 0, 0, 0x10) +
                        AceFile("SUB\\BIG.BIN", std::string(10, 'x'), 25, 0x2000));
    // The volumes of an ACE set are named .c00, .c01, ...
    WriteAll(Join(dir, "set.C00"), AceMain(0x0800) + AceFile("SUB\\BIG.BIN", std::string(15, 'y'), 25, 0x1000) +
                                       AceFile("Z.TXT", "z", 1, 0));
    Listing l = List(first);
    ASSERT_EQ(l.kind, atACE);
    ASSERT_EQ(l.rows.size(), 4u);
    EXPECT_EQ(l.rows[0].info.FileName, "A.TXT");
    EXPECT_TRUE(l.rows[0].info.Encrypted);
    EXPECT_EQ(l.rows[0].info.CRC, 0x01020304u);
    EXPECT_EQ(l.rows[0].info.VersionMadeBy, 20);
    EXPECT_EQ(l.rows[0].info.MethodName, "Fast");
    EXPECT_EQ(l.rows[1].info.FileName, "SUB");  // the folder, an entry like the others
    EXPECT_EQ(l.rows[2].info.FileName, "SUB\\BIG.BIN");
    EXPECT_EQ(l.rows[2].packed, 25);
    EXPECT_EQ(l.rows[2].size, 25);
    EXPECT_EQ(l.rows[3].info.FileName, "Z.TXT");
    EXPECT_EQ(l.volumesAsked, 1);
}

// The first file header of an ARJ archive made a folder (file type 3), its
// header check value made anew.
std::string ArjFirstEntryAsFolder(std::string arj) {
    // The main header's basic size is at bytes 2 and 3. The first file header starts after the
    // 4-byte tag and size, that many bytes, a 4-byte CRC and a 2-byte extended-header size; this
    // assumes the main header has no extended headers.
    const size_t mainSize = static_cast<uint8_t>(arj[2]) | static_cast<uint8_t>(arj[3]) << 8;
    const size_t file = 4 + mainSize + 4 + 2;
    const size_t size = static_cast<uint8_t>(arj[file + 2]) | static_cast<uint8_t>(arj[file + 3]) << 8;
    // Byte 6 of the file header's basic part is the file type.
    arj[file + 4 + 6] = 3;
    uint32_t crc = 0xFFFFFFFF;
    // The CRC is redone over the changed basic header, then complemented and stored right after
    // it, so the header still passes its check.
    for (size_t i = file + 4; i < file + 4 + size; ++i) crc = Crc32Step(crc, static_cast<uint8_t>(arj[i]));
    Put32(arj, file + 4 + size, ~crc);
    return arj;
}

// Every kind counts the folders it shows, as it counts its files; only ZIP
// folders are shown without being counted. ACE and HA folders are entries
// like their files: shown without ShowBlankDirs, and only when they pass
// the file specs; an HA folder has a plain file's attributes (32).
TEST(ListerDosHandMade, ShownFoldersAreCountedInEveryKindButZip) {
    // files is the expected count without ShowBlankDirs and withFolders the count with it; each is
    // checked both as the number of rows and as FileCount.
    struct Case {
        const char* what;
        std::string path;
        int files, withFolders;
        int folderAttr = 0;  // the folder's attributes, where it is listed alone by "SUB"
    };
    const std::string dir = ScratchDir("lister_counted_dirs");
    const std::string ace = Join(dir, "dirs.ace");
    WriteAll(ace, AceMain() + AceFile("A.TXT", "aaaa", 4, 0) + AceFile("SUB", "", 0, 0, 0x10) +
                      AceFile("SUB\\B.TXT", "b", 1, 0));
    const std::string ha = Join(dir, "dirs.ha");
    WriteAll(ha, std::string("HA") + Le16(3) + HaEntry(2, "", "A.TXT", "packed", 40) + HaEntry(14, "", "SUB", "", 0) +
                     HaEntry(0, std::string("SUB") + '\xff', "B.TXT", "bb", 2));
    const std::string arj = Join(dir, "dirs.arj");
    WriteAll(arj, ArjFirstEntryAsFolder(ReadAll(Join(FixturesDir(), "plain.arj"))));
    // plain.arj minus the entry that became the folder. With folders shown, the folder comes back,
    // so one more row is expected.
    const int arjFiles = static_cast<int>(List(Join(FixturesDir(), "plain.arj")).rows.size()) - 1;
    std::vector<Case> cases = {{"ace", ace, 3, 3, 0x10}, {"ha", ha, 3, 3, 32}, {"arj", arj, arjFiles, arjFiles + 1}};
    // The corpus RAR archive is expected to list 3 files, and 5 rows with its folders shown.
    if (CorpusPresent()) cases.push_back({"rar", Native(CorpusDir(), "libarchive/test_read_format_rar.rar"), 3, 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listing files = List(c.path);
        EXPECT_EQ(files.fileCount, c.files);
        EXPECT_EQ(static_cast<int>(files.rows.size()), c.files);
        const Listing all = List(c.path, true);
        EXPECT_EQ(static_cast<int>(all.rows.size()), c.withFolders);
        EXPECT_EQ(all.fileCount, c.withFolders);
        // ARJ and RAR keep folderAttr 0 and skip the spec checks; only the hand-made ACE and HA
        // archives have a folder named "SUB".
        if (c.folderAttr == 0) continue;
        // A spec that leaves the folder out leaves it out of the list.
        EXPECT_EQ(List(c.path, true, {"*.TXT"}).rows.size(), 2u);
        const Listing folder = List(c.path, false, {"SUB"});
        ASSERT_EQ(folder.rows.size(), 1u);
        EXPECT_EQ(folder.rows[0].info.FileName, "SUB");
        EXPECT_EQ(folder.rows[0].info.Attr, c.folderAttr);
        EXPECT_EQ(static_cast<int>(folder.rows[0].info.ExternalAttr), c.folderAttr);
    }
}

std::string ArcEntry(uint8_t method, const std::string& name, const std::string& data, uint32_t size,
                     uint32_t dateTime = SwapWords(kDos2001)) {
    // 0x1A, then the method, then a name of up to 12 bytes with byte 14 left as its terminator.
    // The packed size is at 15, the date at 19, a 16-bit CRC at 23 and the size at 25.
    std::string h(29, '\0');
    h[0] = 0x1A;
    h[1] = static_cast<char>(method);
    for (size_t i = 0; i < name.size() && i < 12; ++i) h[2 + i] = name[i];
    Put32(h, 15, static_cast<uint32_t>(data.size()));
    Put32(h, 19, dateTime);
    Put16(h, 23, 0xBEEF);
    Put32(h, 25, size);
    if (method == 1) h.resize(25);  // the oldest stored entries have no size field
    return h + data;
}

TEST(ListerDosHandMade, PakFoldersPrefixTheirEntriesUntilTheEndMarker) {
    // Method 30 opens a folder that prefixes the entries after it. Each "\x1a\x1f" closes one
    // level, so after two of them C.TXT is back at the top. "\x1a\x00" ends the archive.
    std::string bytes = ArcEntry(30, "DOCS", "", 0) + ArcEntry(8, "A.TXT", "aaa", 10) + ArcEntry(30, "OLD", "", 0) +
                        ArcEntry(2, "B.TXT", "bb", 2) + "\x1a\x1f" + "\x1a\x1f" + ArcEntry(1, "C.TXT", "ccc", 0) +
                        ArcEntry(9, "D.TXT", "d", 5, 0xFFFFFFFF) + "\x1a\x00";
    Listing l = List(Write("dirs.arc", bytes));
    ASSERT_EQ(l.kind, atArc);
    ASSERT_EQ(l.rows.size(), 4u);
    EXPECT_EQ(l.rows[0].info.FileName, "DOCS\\A.TXT");
    EXPECT_EQ(l.rows[0].info.MethodName, "Crunched");
    EXPECT_EQ(l.rows[0].info.CRC, 0xBEEFu);
    EXPECT_EQ(Stamp(l.rows[0].info.DateTime), "2001-02-03 04:05:06");
    EXPECT_EQ(l.rows[1].info.FileName, "DOCS\\OLD\\B.TXT");
    EXPECT_EQ(l.rows[2].info.FileName, "C.TXT");
    EXPECT_EQ(l.rows[2].size, 3);  // method 1: the packed size is the size
    EXPECT_EQ(l.rows[3].info.FileName, "D.TXT");  // an impossible date lists
    EXPECT_EQ(l.rows[3].info.MethodName, "Squashed");

    Listing dirs = List(Write("dirs.arc", bytes), true);
    // With folders shown, DOCS and OLD are listed as rows with a trailing '\\' and attribute 16,
    // and both are counted in FileCount.
    ASSERT_EQ(dirs.rows.size(), 6u);
    EXPECT_EQ(dirs.rows[0].info.FileName, "DOCS\\");
    EXPECT_EQ(dirs.rows[0].info.Attr, 16);
    EXPECT_EQ(dirs.rows[2].info.FileName, "DOCS\\OLD\\");
    EXPECT_EQ(dirs.fileCount, 6);
}

// An LHA level-2 header: base, then extended headers (type, data) ended by
// a size of 0.
std::string Lha2(const std::string& method, const std::vector<std::pair<uint8_t, std::string>>& ext,
                 const std::string& data, uint32_t size, uint32_t unixTime) {
    // A 24-byte base holds the method at 2, packed size at 7, size at 11, Unix time at 15,
    // attributes at 19, level 2 at 20, the CRC at 21 and an OS byte at 23. Each extended header's
    // size counts its own size word and type byte, hence body + 3.
    std::string h(24, '\0');
    for (size_t i = 0; i < 5; ++i) h[2 + i] = method[i];
    Put32(h, 7, static_cast<uint32_t>(data.size()));
    Put32(h, 11, size);
    Put32(h, 15, unixTime);
    h[19] = 0x20;
    h[20] = 2;
    Put16(h, 21, 0x4321);
    h[23] = 'U';
    for (const auto& [type, body] : ext) {
        h += Le16(static_cast<uint32_t>(body.size() + 3));
        h += static_cast<char>(type);
        h += body;
    }
    h += Le16(0);
    // Filled in last, once the extended headers are known; the size covers the whole header,
    // extended headers included, but not the data.
    Put16(h, 0, static_cast<uint32_t>(h.size()));
    return h + data;
}

std::string Lha0(const std::string& method, const std::string& name, const std::string& data, uint32_t size) {
    // Level 0: byte 0 is the header length without its first two bytes, set at the end. Byte 21 is
    // the name length, and a 16-bit CRC follows the name.
    std::string h(22, '\0');
    for (size_t i = 0; i < 5; ++i) h[2 + i] = method[i];
    Put32(h, 7, static_cast<uint32_t>(data.size()));
    Put32(h, 11, size);
    Put32(h, 15, kDos2001);
    h[19] = 0x20;
    h[20] = 0;
    h[21] = static_cast<char>(name.size());
    h += name + Le16(0x1111);
    h[0] = static_cast<char>(h.size() - 2);
    return h + data;
}

TEST(ListerDosHandMade, LhaLevel2TakesNameDirectoryAndUnixTimeFromItsHeaders) {
    // Type 0x01 holds the name and 0x02 the folder, with 0xFF between its parts, giving
    // "a\\b\\file.txt". The "-lhd-" entry is a folder and is not listed without ShowBlankDirs. The
    // level-0 name stops at its NUL, so "comment" is dropped and '/' becomes '\\'. The last byte
    // is a zero header size that ends the walk.
    std::string bytes = Lha2("-lh5-", {{0x00, "\x12\x34"}, {0x01, "file.txt"}, {0x02, std::string("a\xff" "b\xff")}},
                             "12345", 20, 981173106) +
                        Lha2("-lhd-", {{0x02, "a/"}}, "", 0, 981173106) +
                        Lha0("-lh0-", std::string("OLD/NAME.TXT\0comment", 20), "xy", 2) +
                        Lha0("-lh6-", "B.TXT", "bigger than size", 4) + std::string(1, '\0');
    Listing l = List(Write("mixed.lzh", bytes));
    ASSERT_EQ(l.kind, atLha);
    ASSERT_EQ(l.rows.size(), 3u);
    EXPECT_EQ(l.rows[0].info.FileName, "a\\b\\file.txt");
    EXPECT_EQ(l.rows[0].info.DateTime, UnixToDateTime(981173106));
    EXPECT_EQ(l.rows[0].info.CRC, 0x4321u);
    EXPECT_EQ(l.rows[0].info.MethodName, "Frozen-5");
    EXPECT_EQ(l.rows[0].packed, 5);
    EXPECT_EQ(l.rows[1].info.FileName, "OLD\\NAME.TXT");
    EXPECT_EQ(Stamp(l.rows[1].info.DateTime), "2001-02-03 04:05:06");
    EXPECT_EQ(l.rows[1].info.CRC, 0x1111u);
    EXPECT_EQ(l.rows[2].info.MethodName, "Frozen-6");
    EXPECT_EQ(l.rows[2].packed, 4);  // the smaller of packed and size
    // A 128-byte prefix before the first header is skipped.
    Listing prefixed = List(Write("prefixed.lzh", std::string(128, '\0') + bytes));
    EXPECT_EQ(prefixed.rows.size(), 3u);
}

// ---- damaged input -----------------------------------------------------------------------

TEST(ListerDosDamaged, TruncatedArchivesEndCleanlyWithTheEntriesBeforeTheCut) {
    // Each archive is cut at about 97 evenly spaced lengths from 20 bytes on. A cut file is
    // written with the same extension so detection sees the same kind, and a cut is judged only
    // when it is still detected as one of these kinds.
    std::vector<std::string> sources = {"plain.lzh", "level0.lzh", "level1.lzh", "plain.arj", "plain.arc",
                                        "stored.arc", "squashed.arc"};
    if (CorpusPresent()) {
        for (const char* c : {"misc/patool-t.zoo", "misc/patool-t.ace", "misc/patool-t.rar",
                              "libarchive/test_read_format_rar.rar"})
            sources.push_back(std::string("corpus:") + c);
    }
    for (const std::string& s : sources) {
        std::string path = s.rfind("corpus:", 0) == 0 ? Native(CorpusDir(), s.substr(7)) : Join(FixturesDir(), s);
        std::string whole = ReadAll(path);
        ASSERT_FALSE(whole.empty()) << path;
        size_t full = List(path).rows.size();
        std::string ext = path.substr(path.find_last_of('.'));
        for (size_t cut = 20; cut < whole.size(); cut += std::max<size_t>(1, whole.size() / 97)) {
            Listing l = List(Write("cut" + ext, whole.substr(0, cut)));
            if (!IsMyKind(l.kind)) continue;
            // The first ARJ header itself cut short is the one raised error.
            EXPECT_TRUE(!l.raised || l.kind == atArj) << s << " cut at " << cut;
            // A cut archive never lists more entries than the whole one.
            EXPECT_LE(l.rows.size(), full) << s << " cut at " << cut;
        }
    }
    if (!CorpusPresent()) GTEST_SKIP() << "ZOO, ACE and RAR cuts: " << CorpusAbsent();
}

TEST(ListerDosDamaged, HugeStoredLengthsAreBoundedByTheHeaderAndTheFile) {
    // LHA level 0 whose name length runs past its header size.
    std::string lha = Lha0("-lh0-", "A.TXT", "x", 1);
    // A name length of 255 runs past what the header size byte allows. At most one entry may come
    // out, with its name no longer than that.
    lha[21] = '\xff';
    Listing l = List(Write("longname.lzh", lha));
    EXPECT_FALSE(l.raised);
    EXPECT_LE(l.rows.size(), 1u);
    if (!l.rows.empty()) {
        EXPECT_LE(l.rows[0].info.FileName.size(), 255u);
    }

    // LHA level 2 with an extended header larger than the file.
    std::string big = Lha2("-lh0-", {{0x01, "a.txt"}}, "x", 1, 0);
    // Byte 24 is the first extended header's size word, here set far past the end of the file.
    Put16(big, 24, 0xFFF0);
    EXPECT_FALSE(List(Write("bigext.lzh", big)).raised);

    // BH, ZOO, RAR and ACE names and sizes far beyond the file.
    std::string bh = BhEntry("A.TXT", "a", 0, 0);
    // Both the name length at 33 and the packed size at 15 are set to their maximum.
    Put16(bh, 33, 0xFFFF);
    Put32(bh, 15, 0xFFFFFFFF);
    Listing b = List(Write("huge.bh", bh));
    EXPECT_FALSE(b.raised);
    EXPECT_TRUE(b.rows.empty());  // its name runs past the end of the file

    // The next offset is near 2^31 and the folder is 200 bytes long. Cutting 150 bytes removes the
    // 58-byte end entry and 92 bytes of the folder text, so the variable part runs past the end of
    // the file.
    std::string zoo = ZooArchive({ZooEntry(0x7FFFFFFF, "A.TXT", std::string(200, 'd'), 1), ZooEntry(0, "", "", 0)});
    zoo.resize(zoo.size() - 150);
    EXPECT_FALSE(List(Write("huge.zoo", zoo)).raised);

    std::string ace = AceMain() + AceFile("A.TXT", "a", 1, 0);
    // Offset 33 in the file record is its name length (4 bytes of check and size, then 29 body
    // bytes before it), and offset 2 is the record's body size.
    Put16(ace, AceMain().size() + 33, 0xFFFF);
    Put16(ace, AceMain().size() + 2, 0xFFFF);
    EXPECT_FALSE(List(Write("huge.ace", ace)).raised);

    if (!CorpusPresent()) GTEST_SKIP() << "the RAR case: " << CorpusAbsent();
    std::string rar = ReadAll(Native(CorpusDir(), "misc/patool-t.rar"));
    ASSERT_GT(rar.size(), 60u);
    // The first file block's name size and packed size set to their maximum.
    size_t file = 7 + static_cast<unsigned char>(rar[12]);
    Put16(rar, file + 26, 0xFFFF);
    Put32(rar, file + 7, 0xFFFFFFFF);
    EXPECT_FALSE(List(Write("huge.rar", rar)).raised);
}

}  // namespace
}  // namespace bramble
