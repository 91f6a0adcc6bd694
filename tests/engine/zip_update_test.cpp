// Updates of ZIP archives laid out every way the records allow: kept
// entries go over byte for byte, whatever their local headers hold.
#include "engine/zip_writer_support.h"
#include "support/zipbuild.h"

namespace bramble::zipwtest {
namespace {

// One entry of a hand-built archive: its name and data, separate extra fields for its local header
// and its central record (they may differ), whether CRC and sizes follow the data in a descriptor
// instead of sitting in the local header, and bytes appended after it that no record points at.
struct Member {
    std::string name, data;
    std::string localExtra = {}, centralExtra = {};
    bool descriptor = false;  // sizes and CRC behind the data
    std::string gapAfter = {};  // bytes no record names, before the next entry
};

// How the archive as a whole is laid out: bytes placed before the first entry, whether offsets
// count those bytes, the order the central records are written in, and the archive comment.
struct Shape {
    std::string stub = {};          // a program in front
    // When false, Build subtracts the stub's length from every offset, so the offsets read as if
    // the stub were absent.
    bool offsetsCountStub = true;
    // Indices into the members; Build appends 0, 1, 2 and so on until the list is as long as the
    // members, so an empty list writes them in stored order.
    std::vector<int> order = {};    // of the central records; empty: as stored
    std::string comment = {};
};

// Copies a fixed-size record image into a string, so it can be joined with names and data.
template <size_t N>
std::string Str(const std::array<uint8_t, N>& b) { return std::string(b.begin(), b.end()); }

// A stored archive of Members, built byte by byte.
std::string Build(const std::vector<Member>& members, const Shape& shape) {
    // The stub goes first; every offset below is taken from out.size() and then shifted by base.
    std::string out = shape.stub;
    const uint32_t base = shape.offsetsCountStub ? 0 : static_cast<uint32_t>(shape.stub.size());
    std::vector<std::string> central;
    for (const Member& m : members) {
        const uint32_t crc = test::Crc32(m.data);
        TZipCentralRecord c;
        c.Flags = m.descriptor ? zip::kFlagDescriptor : 0;
        // One fixed DOS date for every entry, packed as the year offset from bit 9, the month from
        // bit 5 and the day in the low five bits.
        c.Date = (21 << 9) | (2 << 5) | 3;
        c.CRC = crc;
        // Entries are stored, so the packed and unpacked sizes both equal the data length.
        c.PackedSize = c.UnpackedSize = static_cast<uint32_t>(m.data.size());
        c.NameLength = static_cast<uint16_t>(m.name.size());
        c.ExtraLength = static_cast<uint16_t>(m.centralExtra.size());
        // Taken before the local header is appended, so it is that header's own position; with a
        // 5000-byte stub the offsets leave out, the first entry gets 0 rather than 5000.
        c.LocalOffset = static_cast<uint32_t>(out.size()) - base;
        TZipLocalHeader h;
        h.Flags = c.Flags;
        h.Date = c.Date;
        // With a descriptor, the local header's CRC and sizes keep TZipLocalHeader's defaults, and
        // the real values follow the data instead.
        if (!m.descriptor) h.CRC = crc, h.PackedSize = h.UnpackedSize = c.PackedSize;
        h.NameLength = c.NameLength;
        h.ExtraLength = static_cast<uint16_t>(m.localExtra.size());
        out += Str(h.Bytes()) + m.name + m.localExtra + m.data;
        if (m.descriptor) {
            // The descriptor's signature, then the CRC, packed size and unpacked size, each
            // written little-endian in four bytes.
            for (const uint32_t v : {0x08074B50u, crc, c.PackedSize, c.UnpackedSize}) test::Le(out, v, 4);
        }
        // The gap sits between this entry's data (or descriptor) and the next local header, and no
        // record covers it.
        out += m.gapAfter;
        central.push_back(Str(c.Bytes()) + m.name + m.centralExtra);
    }
    TZipEndRecord end;
    end.EntriesOnDisk = end.TotalEntries = static_cast<uint16_t>(members.size());
    // The directory starts right after the last entry and any gap after it.
    end.CentralOffset = static_cast<uint32_t>(out.size()) - base;
    std::vector<int> order = shape.order;
    // Indices from 0 are appended only while the order is shorter than the member count.
    for (int i = 0; order.size() < members.size(); ++i) order.push_back(i);
    for (int i : order) out += central[static_cast<size_t>(i)];
    // The directory's length: everything appended since CentralOffset, with the base shift undone.
    end.CentralSize = static_cast<uint32_t>(out.size()) - end.CentralOffset - base;
    end.CommentLength = static_cast<uint16_t>(shape.comment.size());
    return out + Str(end.Bytes()) + shape.comment;
}

// The names of an archive as a set, so order is ignored and a repeated name counts once; a failed
// parse fails the test.
std::set<std::string> Listing(const std::string& archive) {
    const Parsed p = Parse(ReadAll(archive));
    EXPECT_TRUE(p.ok);
    const std::vector<std::string> n = Names(p);
    return {n.begin(), n.end()};
}

// Our reader and (natively) unzip take the archive whole, and it holds Want.
void ExpectHolds(const std::string& archive, const Tree& want, const std::string& comment) {
    // The number of listed names must equal the number of expected files.
    EXPECT_EQ(Listing(archive).size(), want.size());
    const std::string back = ScratchDir("zipupd-back");
    const Back b = Extract(archive, back);
    EXPECT_EQ(b.raised, 0);
    EXPECT_TRUE(b.AllPassed());
    EXPECT_EQ(ReadTree(back), want);
    // The archive comment must survive every step, an empty one included.
    EXPECT_EQ(Parse(ReadAll(archive)).comment, comment);
#ifndef _WIN32
    // Natively, unzip must also test the archive with exit status 0.
    EXPECT_EQ(Shell("unzip -tq " + Quote(archive)), 0);
#endif
}

// Runs one add, one replace and one delete against each layout, and checks after each step that
// the archive lists, extracts and keeps its comment and stub.
TEST(ZipUpdate, AddReplaceAndDeleteKeepEveryLayoutWhole) {
    // The gap's bytes are searched for later, to tell whether they were carried over.
    const std::string gap(300, 'G');
    const std::vector<Member> plain = {
        {"a.txt", Text(3000)}, {"b.txt", Text(200)}, {"c.txt", "sea"}, {"d.txt", Text(5000)}};
    // Copies the plain members and applies one change to each, which gives a variant layout.
    auto with = [&](const std::function<void(Member&)>& change) {
        std::vector<Member> m = plain;
        for (Member& x : m) change(x);
        return m;
    };
    // Sixteen bytes, four opaque bytes followed by twelve characters, used beside a four-byte
    // central extra field.
    const std::string extra16 = std::string("\x66\x66\x0c\x00", 4) + "local extra!";
    struct Case {
        const char* what;
        std::vector<Member> members;
        Shape shape;
    };
    // Only b.txt is followed by a gap, so the gap sits right in front of c.txt's local header.
    std::vector<Member> gapped = plain;
    gapped[1].gapAfter = gap;
    const std::vector<Case> cases = {
        {"plain", plain, {}},
        {"data descriptors", with([](Member& m) { m.descriptor = true; }), {}},
        {"a gap after the second entry", gapped, {}},
        {"records out of offset order", plain, {.order = {2, 0, 3, 1}}},
        {"a stub counted by the offsets", plain, {.stub = Noise(5000, 3)}},
        {"a stub the offsets leave out", plain, {.stub = Noise(5000, 4), .offsetsCountStub = false}},
        {"an archive comment", plain, {.comment = "the comment"}},
        {"local extra fields longer than the central ones",
         with([&](Member& m) { m.localExtra = extra16, m.centralExtra = std::string("\x66\x66\x00\x00", 4); }), {}},
#ifndef _WIN32
        {"zip's", {}, {}},
#endif
    };
    Tree files;
    for (const Member& m : plain) files[m.name] = m.data;
    const std::string src = ScratchDir("zipupd-src");
    Plant(src, files);
    const std::string newSrc = ScratchDir("zipupd-new");
    Plant(newSrc, {{"new.txt", Text(700)}, {"c.txt", Text(900)}});
    const std::string dir = ScratchDir("zipupd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is rewritten for every case, so each case starts from its own newly built
        // archive.
        const std::string archive = Join(dir, "u.zip");
        const std::string what = c.what;
        WriteAll(archive, Build(c.members, c.shape));
#ifndef _WIN32
        // For this case the built archive, which has no members, is thrown away, and the zip
        // command makes a new one from the planted files; its comment and stub are empty.
        if (what == "zip's") {
            std::remove(archive.c_str());
            ASSERT_EQ(Shell("cd " + Quote(src) + " && zip -q " + Quote(archive) + " a.txt b.txt c.txt d.txt"), 0);
        }
#endif
        // Empty for layouts without a stub, which makes the prefix checks hold trivially.
        const std::string stub = c.shape.stub;
        Tree want = files;

        EXPECT_EQ(Write(archive, newSrc, {"new.txt"}).count, 1);
        want["new.txt"] = Text(700);
        ExpectHolds(archive, want, c.shape.comment);
        EXPECT_EQ(ReadAll(archive).substr(0, stub.size()), stub);
        // Kept entries amid kept ones go over as one block, with whatever
        // lies between them.
        if (what == "a gap after the second entry") {
            // The gap lies between two kept entries, b.txt and c.txt, so copying them as one run
            // keeps it.
            EXPECT_NE(ReadAll(archive).find(gap), std::string::npos);
        }

        // The entry before a replaced one is measured by its own header.
        const WriteRun replaced = Write(archive, newSrc, {"c.txt"}, swAdd, [](TZip& w) {
            w.OnReplaceFile = [](TObject*, const std::string&, const std::string&, TDateTime, TDateTime, int, int,
                                 int, int, bool& replace) { replace = true; };
        });
        EXPECT_EQ(replaced.count, 1);
        want["c.txt"] = Text(900);
        ExpectHolds(archive, want, c.shape.comment);
        // Holds in every case: where there was a gap it went with c.txt's replacement, and
        // elsewhere there never was one.
        EXPECT_EQ(ReadAll(archive).find(gap), std::string::npos);

        // A delete needs no source file; the count is the one entry removed.
        EXPECT_EQ(Write(archive, newSrc, {"c.txt"}, swDelete).count, 1);
        want.erase("c.txt");
        ExpectHolds(archive, want, c.shape.comment);
        // The stub still survives after the delete rewrites the directory and the offsets.
        EXPECT_EQ(ReadAll(archive).substr(0, stub.size()), stub);
    }
}

// Checks which stored names a plain delete spec removes: case is ignored, only '\' in a spec
// matches a stored '/', '?' and '*' act as wildcards, and folder entries are never taken.
TEST(ZipUpdate, DeletingByPlainNamesTakesWhatTheWildcardRulesTake) {
    // The names are chosen to collide under those rules: the same name at top level and in sub/,
    // two spellings that differ only in case, a name ending in a dot, a stored '*', and a folder
    // entry.
    const std::vector<Member> members = {{"a.txt", "1"},       {"sub/a.txt", "2"}, {"Read.Me", "3"}, {"b.", "4"},
                                         {"x*y.txt", "5"},     {"xay.txt", "6"},   {"sub/", ""},     {"READ.ME", "7"}};
    struct Case {
        std::vector<std::string> specs;
        std::set<std::string> gone;
    };
    // Each case gives the specs and the exact stored names the delete must remove; an empty set
    // means the delete finds nothing.
    const std::vector<Case> cases = {
        {{"a.txt"}, {"a.txt"}},
        {{"A.TXT"}, {"a.txt"}},
        {{"sub\\a.txt"}, {"sub/a.txt"}},
        {{"sub/a.txt"}, {}},  // stored '/' is read as '\'
        {{"read.me"}, {"Read.Me", "READ.ME"}},
        {{"b"}, {"b."}},
        {{"xay.txt"}, {"x*y.txt", "xay.txt"}},  // a stored wildcard matches too
        {{"x?y.txt"}, {"x*y.txt", "xay.txt"}},
        {{"sub"}, {}},
        {{"sub\\"}, {}},  // folders are not deleted by name
        {{"*.txt"}, {"a.txt", "sub/a.txt", "x*y.txt", "xay.txt"}},
        {{"a.txt", "b."}, {"a.txt", "b."}},
        {{"a.txt", "*.me"}, {"a.txt", "Read.Me", "READ.ME"}},
    };
    const std::string dir = ScratchDir("zipupd-del");
    const std::string archive = Join(dir, "d.zip");
    for (const Case& c : cases) {
        // Traces the first one or two specs, which covers every case.
        SCOPED_TRACE(c.specs[0] + (c.specs.size() > 1 ? " " + c.specs[1] : ""));
        // Rebuilt for each case, because the previous case's delete changed the archive.
        WriteAll(archive, Build(members, {}));
        const std::set<std::string> before = Listing(archive);
        const WriteRun run = Write(archive, dir, c.specs, swDelete);
        EXPECT_EQ(run.count, static_cast<int>(c.gone.size()));
        std::set<std::string> left;
        // What must remain is the earlier listing minus the expected removals; both are std::set,
        // which gives the sorted input set_difference needs.
        std::set_difference(before.begin(), before.end(), c.gone.begin(), c.gone.end(),
                            std::inserter(left, left.begin()));
        EXPECT_EQ(Listing(archive), left);
    }
}

}  // namespace
}  // namespace bramble::zipwtest
