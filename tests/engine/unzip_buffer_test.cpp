// The ZIP reader reads its archive through a 64 KB buffer: records and data
// that cross the buffer's edge, entries larger than it, records visited out
// of file order and archives cut past the first buffer read as they would
// byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/exception.h"
#include "engine/core/helpers.h"
#include "engine/formats/zip.h"
#include "engine/readers/unzip.h"
#include "support/testenv.h"
#include "support/zipbuild.h"

// Entries are given by the fields they set, the others left at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bramble {
namespace {

using test::BuildZip;
using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;
using test::ZItem;

constexpr size_t kBuffer = 65536;

std::string Bytes(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

struct Outcome {
    std::vector<std::string> passed, failed;  // entry names, in the order they ended
    std::vector<int> errors;
    int count = 0;
};

Outcome Read(const std::string& archive, const std::string& dir) {
    Outcome o;
    TUnZIP r;
    r.SetArchiveFile(archive);
    if (!dir.empty()) r.SetExtractDir(dir);
    r.FileSpec() = {"*.*"};
    r.SetPasswords({"pw"});
    r.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
        o.errors.push_back(code);
    };
    r.OnEnd = [&](TObject*, const std::string& fn, bool pass) {
        (pass ? o.passed : o.failed).push_back(ExtractFileName(fn));
    };
    try {
        o.count = dir.empty() ? r.Test() : r.Extract();
    } catch (const E_RAISE& e) {
        o.errors.push_back(-e.Code());
    }
    return o;
}

// The central directory of a built archive listed in reverse: the reader
// then visits the local headers from the last back to the first.
std::string ReverseCentral(const std::string& zip) {
    const size_t end = zip.rfind("PK\x05\x06");
    const size_t start = zip.find("PK\x01\x02");
    std::vector<std::string> records;
    for (size_t at = start; at < end;) {
        const auto le16 = [&](size_t p) { return size_t(uint8_t(zip[p])) | size_t(uint8_t(zip[p + 1])) << 8; };
        const size_t len = TZipCentralRecord::kSize + le16(at + 28) + le16(at + 30) + le16(at + 32);
        records.push_back(zip.substr(at, len));
        at += len;
    }
    std::reverse(records.begin(), records.end());
    std::string out = zip.substr(0, start);
    for (const std::string& r : records) out += r;
    return out + zip.substr(end);
}

// A first entry sized so that the second one's local header starts Shift
// bytes before the buffer's edge (its descriptor, when streamed, Shift
// before it instead).
std::vector<ZItem> AroundTheEdge(size_t shift, uint16_t flags = 0) {
    const size_t before = TZipLocalHeader::kSize + 5 + ((flags & 0x08) ? 16 : 0);
    const size_t firstData = (flags & 0x08) ? kBuffer - shift + 16 - before : kBuffer - shift - before;
    return {{.name = "a.bin", .data = Bytes(firstData, 1), .flags = flags},
            {.name = "b-name.txt", .data = Bytes(100, 2), .flags = flags},
            {.name = "c.bin", .data = Bytes(kBuffer + 10, 3)}};
}

TEST(ZipReadBuffer, RecordsAndDataAcrossTheBufferEdgeReadWhole) {
    struct Case {
        const char* what;
        std::function<std::vector<ZItem>()> items;
    };
    std::vector<ZItem> longNames;
    // A directory of about 100 KB: its records cross the edge of the
    // buffer that its own walk fills.
    for (int i = 0; i < 600; ++i)
        longNames.push_back({.name = std::string(120, 'n') + std::to_string(1000 + i), .data = Bytes(10, i)});
    const std::vector<Case> cases = {
        {"a header right at the edge", [] { return AroundTheEdge(0); }},
        {"the signature cut", [] { return AroundTheEdge(2); }},
        {"the sizes cut", [] { return AroundTheEdge(14); }},
        {"the name starts behind the edge", [] { return AroundTheEdge(30); }},
        {"the name cut", [] { return AroundTheEdge(34); }},
        {"the data cut", [] { return AroundTheEdge(60); }},
        {"a descriptor cut", [] { return AroundTheEdge(7, 0x08); }},
        {"an encryption header cut",
         [] {
             auto items = AroundTheEdge(45);
             items[1].password = "pw";
             return items;
         }},
        {"central records cut", [&] { return longNames; }},
    };
    for (const Case& c : cases) {
        for (bool central : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (central ? ", by the directory" : ", by the local headers"));
            const std::vector<ZItem> items = c.items();
            const std::string archive = Join(ScratchDir("zipbuf-edge"), "edge.zip");
            WriteAll(archive, BuildZip(items, central));
            const Outcome tested = Read(archive, "");
            EXPECT_TRUE(tested.errors.empty()) << ::testing::PrintToString(tested.errors);
            EXPECT_EQ(tested.passed.size(), items.size());
            EXPECT_TRUE(tested.failed.empty());
            if (items.size() > 3) continue;
            const std::string dir = ScratchDir("zipbuf-edge-out");
            const Outcome extracted = Read(archive, dir);
            EXPECT_EQ(extracted.count, static_cast<int>(items.size()));
            for (const ZItem& it : items) EXPECT_TRUE(ReadAll(Join(dir, it.name)) == it.data) << it.name;
        }
    }
}

TEST(ZipReadBuffer, LargeEntriesAndHeadersVisitedBackwards) {
    struct Case {
        const char* what;
        std::vector<ZItem> items;
        bool reversed;  // the directory lists the entries from the last
    };
    const std::vector<Case> cases = {
        {"one entry three buffers long between small ones",
         {{.name = "s1", .data = "x"}, {.name = "big", .data = Bytes(3 * kBuffer + 77, 4)}, {.name = "s2", .data = "y"}},
         false},
        {"each header behind the buffer the last entry filled",
         {{.name = "e1", .data = Bytes(40000, 5)}, {.name = "e2", .data = Bytes(40000, 6)},
          {.name = "e3", .data = Bytes(40000, 7)}, {.name = "e4", .data = Bytes(150000, 8)}},
         true},
        {"deflated and encrypted entries longer than the buffer, backwards",
         {{.name = "d", .data = Bytes(65000, 9), .method = 8}, {.name = "p", .data = Bytes(2 * kBuffer, 10), .password = "pw"},
          {.name = "t", .data = "tail"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = Join(ScratchDir("zipbuf-large"), "large.zip");
        const std::string built = BuildZip(c.items);
        WriteAll(archive, c.reversed ? ReverseCentral(built) : built);
        const std::string dir = ScratchDir("zipbuf-large-out");
        const Outcome o = Read(archive, dir);
        EXPECT_TRUE(o.errors.empty()) << ::testing::PrintToString(o.errors);
        EXPECT_EQ(o.count, static_cast<int>(c.items.size()));
        std::vector<std::string> order;
        for (const ZItem& it : c.items) {
            order.push_back(it.name);
            EXPECT_TRUE(ReadAll(Join(dir, it.name)) == it.data) << it.name;
        }
        if (c.reversed) std::reverse(order.begin(), order.end());
        EXPECT_EQ(o.passed, order);
        EXPECT_EQ(Read(archive, "").passed, order);
    }
}

TEST(ZipReadBuffer, ArchiveCutInsideAnEntryPastTheFirstBuffer) {
    // Cut, the directory is gone: the local headers are walked, and the
    // entry the cut runs through fails, the ones before it pass.
    const std::vector<ZItem> items = {{.name = "first", .data = Bytes(50000, 11)},
                                      {.name = "big", .data = Bytes(3 * kBuffer, 12)},
                                      {.name = "after", .data = "z"}};
    const std::string whole = BuildZip(items, false);
    const size_t bigData = TZipLocalHeader::kSize + 5 + 50000 + TZipLocalHeader::kSize + 3;
    struct Case {
        const char* what;
        size_t keep;
    };
    const std::vector<Case> cases = {
        {"just behind the first buffer", kBuffer + 1},
        {"inside the second buffer", kBuffer + 40000},
        {"a byte short of its end", bigData + 3 * kBuffer - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = Join(ScratchDir("zipbuf-cut"), "cut.zip");
        WriteAll(archive, whole.substr(0, c.keep));
        for (bool test : {true, false}) {
            const std::string dir = test ? "" : ScratchDir("zipbuf-cut-out");
            const Outcome o = Read(archive, dir);
            EXPECT_EQ(o.passed, std::vector<std::string>{"first"});
            EXPECT_EQ(o.failed, std::vector<std::string>{"big"});
            // The walk says entries may be lost; the stored data ends short.
            EXPECT_EQ(o.errors, (std::vector<int>{25236, 25109}));
            if (!test) {
                EXPECT_TRUE(ReadAll(Join(dir, "first")) == items[0].data);
            }
        }
    }
}

}  // namespace
}  // namespace bramble
