// Sources that change under a writer's run: one that is gone by the time
// its turn comes, and one cut short while it is read. Each fails its own
// entry (its message, OnEnd with failure), the other files go in whole, and
// nothing of the lost one is stored as if it were the file.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/os.h"
#include "engine/readers/readers.h"
#include "engine/writers/writers.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// Text that codes to something, read in many blocks by every method.
std::string BigText() {
    std::string s;
    uint32_t x = 12345;
    while (s.size() < 600000) {
        x = x * 1103515245u + 12345u;
        s += "line " + std::to_string(x >> 16) + " of the source\n";
    }
    return s;
}

bool Cut(const std::string& path, int64_t size) {
    os::File f;
    return f.Open(path, os::OpenMode::ReadWrite) && f.Seek(size) && f.Truncate();
}

// The files of a folder (no temporaries) with their bytes.
std::map<std::string, std::string> FilesIn(const std::string& dir) {
    std::map<std::string, std::string> files;
    os::Finder finder;
    os::FindData fd;
    for (int rc = finder.First(Join(dir, "*"), fd); rc == 0; rc = finder.Next(fd))
        if (!(fd.attributes & os::faDirectory)) files[fd.name] = ReadAll(Join(dir, fd.name));
    return files;
}

// What an archive holds, extracted by the reader of its kind.
std::map<std::string, std::string> Extracted(TArcType kind, const std::string& archive, const std::string& out) {
    std::unique_ptr<TUnBase> r = CreateReaderForKind(kind);
    if (!r) return {};
    r->SetArchiveFile(archive);
    r->SetExtractDir(out);
    r->FileSpec() = {"*.*"};
    r->SetConfirmOverwrites(false);
    r->Extract();
    return FilesIn(out);
}

TEST(WriterSources, ASourceGoneOrCutShortFailsItsEntryAndTheOthersGoInWhole) {
    struct Row {
        const char* name;
        TArcType kind;
        TCompressMethod method;
        const char* ext;
    };
    const std::vector<Row> rows = {
        {"zip-deflate", atZip, cmDeflate, ".zip"}, {"zip-store", atZip, cmStore, ".zip"},
        {"lha-lh5", atLzh, cmFrozen5, ".lzh"},     {"lha-lh1", atLzh, cmFrozen1, ".lzh"},
        {"lha-lh0", atLzh, cmStore, ".lzh"},       {"bh-fuse", atBh, cmFuse, ".bh"},
        {"bh-deflate", atBh, cmDeflate, ".bh"},    {"tar", atTar, cmTarred, ".tar"},
        {"gzip", atGZip, cmDeflate, ".gz"},
    };
    enum Fault { kGone, kCutShort };
    const std::string big = BigText();
    for (const Row& row : rows) {
        for (const Fault fault : {kGone, kCutShort}) {
            const std::string what = std::string(row.name) + (fault == kGone ? " gone" : " cut short");
            SCOPED_TRACE(what);
            const std::string dir = ScratchDir("wsrc-" + std::string(row.name) + (fault == kGone ? "-gone" : "-cut"));
            const std::string src = Join(dir, "src"), tmp = Join(dir, "tmp"), at = Join(dir, "arc");
            for (const std::string& d : {src, tmp, at}) ASSERT_TRUE(os::DirCreate(d));
            WriteAll(Join(src, "a.txt"), "alpha\n");
            WriteAll(Join(src, "big.bin"), big);
            WriteAll(Join(src, "c.txt"), "gamma\n");
            const std::string lost = fault == kGone ? "c.txt" : "big.bin";

            std::unique_ptr<TCompBase> w = CreateWriterForKind(row.kind);
            ASSERT_TRUE(w);
            std::vector<int> errors;
            std::map<std::string, bool> ends;
            std::string begun;
            bool cut = false;
            w->OnError = [&](TObject*, const std::string&, const std::string&, const std::string&, int code) {
                errors.push_back(code);
            };
            w->OnEnd = [&](TObject*, const std::string& fn, bool ok) { ends[ExtractFileName(fn)] = ok; };
            // Gone: the first file's turn takes the last one away, after the
            // run has gathered it.
            w->OnBegin = [&](TObject*, const std::string& fn, int, bool&) {
                begun = ExtractFileName(fn);
                if (fault == kGone && begun == "a.txt") {
                    ASSERT_TRUE(os::FileDelete(Join(src, "c.txt")));
                }
            };
            // Cut short: another program cuts the file once its first
            // block is read.
            w->OnProgress = [&](TObject*, uint8_t, uint8_t) {
                if (fault == kCutShort && begun == "big.bin" && !cut) cut = Cut(Join(src, "big.bin"), 100000);
            };
            w->SetTempDir(tmp);
            w->SetDefaultDir(src);
            w->SetArchiveFile(Join(at, std::string("new") + row.ext));
            w->SetCompressMethod(row.method);
            ASSERT_EQ(w->CompressMethod(), row.method);
            w->FileSpec() = {"a.txt", "big.bin", "c.txt"};
            EXPECT_EQ(w->Compress(), 2);
            if (fault == kCutShort) {
                EXPECT_TRUE(cut);
            }
            EXPECT_EQ(errors, (std::vector<int>{fault == kGone ? kOpenFailed : kShortRead}));
            std::map<std::string, bool> expectEnds = {{"a.txt", true}, {"big.bin", true}, {"c.txt", true}};
            expectEnds[lost] = false;
            EXPECT_EQ(ends, expectEnds);

            std::map<std::string, std::string> expect = {{"a.txt", "alpha\n"}, {"big.bin", big}, {"c.txt", "gamma\n"}};
            expect.erase(lost);
            if (row.kind == atGZip) {
                // One .gz per source, none for the lost one and no
                // temporary beside them.
                std::map<std::string, std::string> made = FilesIn(at), got;
                std::vector<std::string> names;
                for (const auto& [name, bytes] : made) names.push_back(name);
                std::vector<std::string> expectNames;
                for (const auto& [name, bytes] : expect) expectNames.push_back(name + ".gz");
                EXPECT_EQ(names, expectNames);
                for (const auto& [name, bytes] : made) {
                    const std::string out = Join(dir, "out-" + name);
                    for (const auto& [n, b] : Extracted(atGZip, Join(at, name), out)) got[n] = b;
                }
                EXPECT_TRUE(got == expect);
            } else {
                EXPECT_TRUE(Extracted(row.kind, w->ArchiveFile(), Join(dir, "out")) == expect);
            }
            EXPECT_TRUE(FilesIn(tmp).empty());
        }
    }
}

}  // namespace
}  // namespace bramble
