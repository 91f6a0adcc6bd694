// The ZIP reader reads its archive 64 KB at a time: records and data across
// the edge of what it holds, entries larger than that, headers visited
// backwards and archives cut past the first 64 KB read as byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/exception.h"
#include "engine/core/helpers.h"
#include "engine/readers/unzip.h"
#include "engine/zip_writer_support.h"
#include "support/zipbuild.h"

// Entries are given by the fields they set, the others left at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bramble {
namespace {

using namespace zipwtest;
using test::ZItem;
constexpr size_t k64K = 65536;

struct Outcome {
    std::vector<std::string> passed, failed;
    std::vector<int> errors;
};

Outcome Read(const std::string& archive, const std::string& dir) {
    Outcome o;
    TUnZIP r;
    r.SetArchiveFile(archive);
    r.SetExtractDir(dir);
    r.FileSpec() = {"*.*"};
    r.SetPasswords({"pw"});
    r.OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int c) { o.errors.push_back(c); };
    r.OnEnd = [&](TObject*, const std::string& fn, bool pass) { (pass ? o.passed : o.failed).push_back(ExtractFileName(fn)); };
    dir.empty() ? r.Test() : r.Extract();
    return o;
}

// The archive with its directory listing the entries from the last.
std::string Reversed(const std::string& zip) {
    const Parsed p = Parse(zip);
    std::string out = zip.substr(0, p.end.CentralOffset);
    for (auto e = p.entries.rbegin(); e != p.entries.rend(); ++e) {
        const auto b = e->rec.Bytes();
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
        out += e->name;
    }
    const auto end = p.end.Bytes();
    return out.append(reinterpret_cast<const char*>(end.data()), end.size());
}

// The second entry's local header starts Shift bytes before the edge (the
// first one's descriptor, when streamed); the third is larger than 64 KB.
std::vector<ZItem> AroundTheEdge(size_t shift, uint16_t flags = 0, const std::string& password = "") {
    return {{.name = "a.bin", .data = Noise(k64K - shift - 35, 1), .flags = flags},
            {.name = "b-name.txt", .data = Noise(100, 2), .flags = flags, .password = password},
            {.name = "c.bin", .data = Noise(3 * k64K + 7, 3)}};
}

TEST(ZipReadBuffer, RecordsAndDataAcrossTheEdgeOfWhatIsReadAhead) {
    std::vector<ZItem> longNames;  // a directory of 100 KB
    for (int i = 0; i < 600; ++i) longNames.push_back({std::string(100, 'n') + std::to_string(1000 + i), "x"});
    const std::vector<ZItem> backwards = {{.name = "e1", .data = Noise(40000, 5)},
                                          {.name = "e2", .data = Noise(65000, 6), .method = 8},
                                          {.name = "e3", .data = Noise(150000, 7), .password = "pw"}};
    struct Case {
        const char* what;
        std::vector<ZItem> items;
        bool reversed = false;  // the directory lists the entries from the last
    };
    const std::vector<Case> cases = {
        {"a header right at the edge", AroundTheEdge(0)},      {"the signature cut", AroundTheEdge(2)},
        {"the sizes cut", AroundTheEdge(14)},                   {"the name starts behind it", AroundTheEdge(30)},
        {"the name cut", AroundTheEdge(34)},                    {"the data cut", AroundTheEdge(60)},
        {"a descriptor cut", AroundTheEdge(7, 0x08)},           {"an encryption header cut", AroundTheEdge(45, 0, "pw")},
        {"central records cut", longNames},                     {"headers behind what was read", backwards, true},
    };
    for (const Case& c : cases) {
        for (bool central : {true, false}) {
            if (c.reversed && !central) continue;
            SCOPED_TRACE(std::string(c.what) + (central ? "" : ", no directory"));
            const std::string archive = Join(ScratchDir("zipbuf"), "a.zip");
            const std::string built = test::BuildZip(c.items, central);
            WriteAll(archive, c.reversed ? Reversed(built) : built);
            std::vector<std::string> order;
            for (const ZItem& it : c.items) order.push_back(it.name);
            if (c.reversed) std::reverse(order.begin(), order.end());
            const std::string dir = ScratchDir("zipbuf-out");
            for (const std::string& to : {std::string(), dir}) {
                const Outcome o = Read(archive, to);
                EXPECT_TRUE(o.errors.empty()) << ::testing::PrintToString(o.errors);
                EXPECT_EQ(o.passed, order);
            }
            for (const ZItem& it : c.items) EXPECT_TRUE(ReadAll(Join(dir, it.name)) == it.data) << it.name;
        }
    }
}

TEST(ZipReadBuffer, ArchiveCutInsideAnEntryPastTheFirst64K) {
    const std::vector<ZItem> items = {
        {.name = "first", .data = Noise(50000, 11)}, {.name = "big", .data = Noise(3 * k64K, 12)}, {"after", "z"}};
    const std::string whole = test::BuildZip(items, false);
    for (size_t keep : {k64K + 1, k64K + 40000, whole.size() - 40}) {
        SCOPED_TRACE(keep);
        const std::string archive = Join(ScratchDir("zipbuf-cut"), "cut.zip");
        WriteAll(archive, whole.substr(0, keep));
        for (const std::string& to : {std::string(), ScratchDir("zipbuf-cut-out")}) {
            const Outcome o = Read(archive, to);
            EXPECT_EQ(o.passed, std::vector<std::string>{"first"});
            EXPECT_EQ(o.failed, std::vector<std::string>{"big"});
            // The walk says entries may be lost; the stored data ends short.
            EXPECT_EQ(o.errors, (std::vector<int>{25236, 25109}));
        }
    }
}

}  // namespace
}  // namespace bramble
