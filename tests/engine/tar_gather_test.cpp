// What the TAR writer gathers from a tree of folders, and what it stores of
// each file: the names in their order, the sizes and the times.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/core/os.h"
#include "engine/writers/tar.h"
#include "support/testenv.h"

namespace bramble {
namespace {

using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

struct Stored {
    std::string name;
    int64_t size = 0;
    int64_t mtime = 0;
    std::string data;
    bool operator==(const Stored&) const = default;
};

int64_t OctalField(const std::string& h, size_t at, size_t width) {
    int64_t v = 0;
    for (size_t i = at; i < at + width && h[i] >= '0' && h[i] <= '7'; ++i)
        if (h[i] != ' ') v = v * 8 + (h[i] - '0');
    return v;
}

// The entries of a TAR of plain headers, in their order.
std::vector<Stored> Entries(const std::string& tar) {
    std::vector<Stored> out;
    for (size_t at = 0; at + 512 <= tar.size();) {
        const std::string h = tar.substr(at, 512);
        if (h[0] == '\0') break;
        Stored s;
        s.name = h.substr(0, h.find('\0'));
        size_t digits = 124;
        while (h[digits] == ' ') ++digits;
        s.size = OctalField(h, digits, 136 - digits);
        digits = 136;
        while (h[digits] == ' ') ++digits;
        s.mtime = OctalField(h, digits, 148 - digits);
        s.data = tar.substr(at + 512, static_cast<size_t>(s.size));
        out.push_back(s);
        at += 512 + (static_cast<size_t>(s.size) + 511) / 512 * 512;
    }
    return out;
}

std::vector<std::string> Names(const std::vector<Stored>& entries) {
    std::vector<std::string> names;
    for (const Stored& e : entries) names.push_back(e.name);
    return names;
}

void Put(const std::string& path, const std::string& data, int64_t mtime = 1300000000) {
    WriteAll(path, data);
    os::FileTimes t;
    t.lastWrite = static_cast<uint64_t>(mtime) * 10000000 + kUnixEpochAsFileTime;
    os::SetTimes(path, t);
}

TEST(TarGather, TakesTheFilesTheMaskNamesFolderByFolderInTheirOrder) {
    // src: files in both cases, a read-only one, a folder named like the
    // mask, an empty folder, one whose name starts with a dot (never walked),
    // and the archive and its temporary inside the tree itself.
    const std::string src = ScratchDir("targather-src");
    for (const char* f : {"a.txt", "B.TXT", "c.dat", "noext", "r.txt"}) Put(Join(src, f), f);
    os::SetAttributes(Join(src, "r.txt"), os::faReadOnly | os::faArchive);
    const std::string sub = Join(src, "sub"), deeper = Join(sub, "deeper"), named = Join(src, "e.txt");
    for (const std::string& d : {sub, deeper, named, Join(src, "empty"), Join(src, ".dot")}) os::DirCreate(d);
    Put(Join(sub, "x.txt"), "x");
    Put(Join(sub, "y.dat"), "y");
    Put(Join(deeper, "z.txt"), "z");
    Put(Join(named, "w.txt"), "w");
    Put(Join(Join(src, ".dot"), "d.txt"), "d");
    const std::string archive = Join(sub, "zarc.txt");

    struct Case {
        std::string mask;
        bool recurse;
        int attributes;  // 0: any file
        std::vector<std::string> names;  // in the order of a listing sorted by name
    };
    const std::vector<Case> cases = {
        {"*", true, 0,
         {"B.TXT", "a.txt", "c.dat", "noext", "r.txt", "e.txt\\w.txt", "sub\\x.txt", "sub\\y.dat",
          "sub\\deeper\\z.txt"}},
        {"*.txt", true, 0, {"B.TXT", "a.txt", "r.txt", "e.txt\\w.txt", "sub\\x.txt", "sub\\deeper\\z.txt"}},
        {"*.TXT", true, 0, {"B.TXT", "a.txt", "r.txt", "e.txt\\w.txt", "sub\\x.txt", "sub\\deeper\\z.txt"}},
        {"?.txt", true, 0, {"B.TXT", "a.txt", "r.txt", "e.txt\\w.txt", "sub\\x.txt", "sub\\deeper\\z.txt"}},
        {"*.*", false, 0, {"B.TXT", "a.txt", "c.dat", "noext", "r.txt"}},
        {"*.txt", true, os::faReadOnly, {"r.txt"}},
        {"x.txt", true, 0, {"sub\\x.txt"}},
        {"w.txt", true, 0, {"e.txt\\w.txt"}},
        {"e.txt", true, 0, {}},
        {"noext", false, 0, {"noext"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask + (c.recurse ? " -r" : ""));
        os::FileDelete(archive);
        TTar tar;
        tar.SetDefaultDir(src);
        tar.SetArchiveFile(archive);
        tar.SetTempDir(sub);
        tar.SetRecurseDirs(c.recurse);
        if (c.attributes) tar.FileAttribute().SetftFileAttr(c.attributes);
        tar.FileSpec() = {c.mask};
        std::vector<std::string> walked;
        tar.OnRecurseDir = [&](TObject*, const std::string& d) {
            walked.push_back(ExtractFileName(RemoveBackslash(d)));
        };
        EXPECT_EQ(tar.Compress(), static_cast<int>(c.names.size()));
        std::vector<std::string> names = Names(Entries(ReadAll(archive)));
        for (std::string& n : names) n = SlashToBackslash(n);
#ifdef _WIN32
        // The system's listing order is its own: the set is what counts.
        std::vector<std::string> want = c.names;
        std::sort(names.begin(), names.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
#else
        EXPECT_EQ(names, c.names);
        // Each folder once, after the files beside it, in name order.
        if (c.recurse) {
            EXPECT_EQ(walked, (std::vector<std::string>{"e.txt", "empty", "sub", "deeper"}));
        }
#endif
    }
    os::SetAttributes(Join(src, "r.txt"), os::faArchive);
}

TEST(TarGather, StoresTheSizeAndTimeEachFileHasWhenItIsStored) {
    const std::string src = ScratchDir("targrow-src");
    const std::string archive = Join(ScratchDir("targrow-out"), "x.tar");
    struct Case {
        const char* what;
        std::string later;  // what the file holds once OnBegin has run; empty: unchanged
    };
    const std::string first(1500, 'f');
    const std::vector<Case> cases = {
        {"unchanged", ""},
        {"grows", std::string(70000, 'g')},  // past a block of the copy
        {"shrinks", "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::FileDelete(archive);
        Put(Join(src, "a.bin"), "A", 1111111111);
        Put(Join(src, "b.bin"), first, 1222222222);
        TTar tar;
        tar.SetDefaultDir(src);
        tar.SetArchiveFile(archive);
        tar.FileSpec() = {"*.bin"};
        tar.OnBegin = [&](TObject*, const std::string& FN, int, bool&) {
            if (FN == "b.bin" && !c.later.empty()) WriteAll(Join(src, "b.bin"), c.later);
        };
        EXPECT_EQ(tar.Compress(), 2);
        const std::string b = c.later.empty() ? first : c.later;
        // The time is the one the gathering found; the size and bytes are the
        // file's as it is read.
        EXPECT_EQ(Entries(ReadAll(archive)),
                  (std::vector<Stored>{{"a.bin", 1, 1111111111, "A"},
                                       {"b.bin", static_cast<int64_t>(b.size()), 1222222222, b}}));
    }
}

}  // namespace
}  // namespace bramble
