// The files an extraction makes: an entry that is refused, renamed or
// failed before its output is written leaves no file; a file that is there
// already meets the overwrite rules; every file gets the entry's time and
// attributes; a folder that goes away in the middle of a run is made again.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/core/os.h"
#include "engine/lister/dovex.h"
#include "engine/readers/readers.h"
#include "support/testenv.h"
#include "support/zipbuild.h"

// Test archives name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bramble {
namespace {

using test::Join;
using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// Below the target, '/' between folders: the content of every file.
std::map<std::string, std::string> Files(const std::string& dir, const std::string& prefix = "") {
    std::map<std::string, std::string> out;
    os::Finder f;
    os::FindData fd;
    for (int rc = f.First(Join(dir, "*"), fd); rc == 0; rc = f.Next(fd)) {
        if (fd.name == "." || fd.name == "..") continue;
        if (fd.attributes & os::faDirectory)
            out.merge(Files(Join(dir, fd.name), prefix + fd.name + "/"));
        else
            out[prefix + fd.name] = ReadAll(Join(dir, fd.name));
    }
    return out;
}

struct Outcome {
    std::vector<int> errors;
    std::map<std::string, bool> ends;  // by the name's last part
    int asked = 0;                     // OnFileExists
};

std::string LastPart(const std::string& name) { return name.substr(name.find_last_of("\\/") + 1); }

// Extracts archive into target; Setup hooks the reader's events.
Outcome Extract(const std::string& archive, const std::string& target, const std::function<void(TUnBase&, Outcome&)>& Setup) {
    Outcome r;
    TDovex lister;
    lister.SetArchiveFile(archive);
    std::unique_ptr<TUnBase> reader = CreateReaderForKind(lister.ArcType());
    EXPECT_NE(reader, nullptr);
    if (!reader) return r;
    reader->ProgressHook = nullptr;
    reader->OnError = [&r](TObject*, const std::string&, const std::string&, const std::string&, int code) {
        r.errors.push_back(code);
    };
    reader->OnEnd = [&r](TObject*, const std::string& fn, bool pass) { r.ends[LastPart(fn)] = pass; };
    reader->SetArchiveFile(archive);
    reader->SetExtractDir(target);
    reader->FileSpec() = {"*.*"};
    reader->SetConfirmOverwrites(false);
    reader->SetOverwriteMode(omOverwrite);
    if (Setup) Setup(*reader, r);
    reader->Extract();
    return r;
}

std::string Archive(const std::string& dir, const std::vector<test::ZItem>& items) {
    const std::string name = Join(dir, "a.zip");
    WriteAll(name, test::BuildZip(items));
    return name;
}

TEST(ExtractFiles, AnEntryThatGetsNoOutputLeavesNoFile) {
    struct Case {
        const char* what;
        std::function<void(TUnBase&, Outcome&)> setup;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"refused by OnBegin",
         [](TUnBase& u, Outcome&) {
             u.OnBegin = [](TObject*, const std::string& fn, int, bool& go) { go = LastPart(fn) != "b.txt"; };
         },
         {{"a.txt", "A"}, {"c.txt", "C"}, {"sub/odd.bin", "?"}}},
        {"cancelled in OnBegin",
         [](TUnBase& u, Outcome&) {
             u.OnBegin = [&u](TObject*, const std::string& fn, int, bool&) {
                 if (LastPart(fn) == "b.txt") u.SetCancel(true);
             };
         },
         {{"a.txt", "A"}}},
        {"renamed",
         [](TUnBase& u, Outcome&) {
             u.OnRenameCompressedFile = [](TObject*, std::string& fn) {
                 if (LastPart(fn) == "b.txt") fn = fn.substr(0, fn.size() - 5) + "renamed.txt";
             };
         },
         {{"a.txt", "A"}, {"renamed.txt", "B"}, {"c.txt", "C"}, {"sub/odd.bin", "?"}}},
        {"renamed to nothing",
         [](TUnBase& u, Outcome&) {
             u.OnRenameCompressedFile = [](TObject*, std::string& fn) {
                 if (LastPart(fn) == "b.txt") fn.clear();
             };
         },
         {{"a.txt", "A"}, {"c.txt", "C"}, {"sub/odd.bin", "?"}}},
        // The unknown method is refused once the output has been granted.
        {"failed before its output", nullptr, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir(std::string("extractfiles-") + c.what);
        test::ZItem odd{"sub/odd.bin", "?"};
        odd.method = 99;
        const bool unknown = !c.setup;
        if (!unknown) odd.method = 0;
        const std::string archive = Archive(dir, {{"a.txt", "A"}, {"b.txt", "B"}, {"c.txt", "C"}, odd});
        const std::string target = Join(dir, "out");
        Extract(archive, target, c.setup);
        EXPECT_EQ(Files(target), c.expected);
    }
}

TEST(ExtractFiles, AFileThatIsThereMeetsTheOverwriteRules) {
    enum Answer { kNoHandler, kOverwrite, kSkip };
    struct Case {
        const char* what;
        bool confirm;
        TOverwriteMode mode;
        Answer answer;
        bool readOnly;
        const char* content;  // after the run
        int asked;
    };
    const Case cases[] = {
        {"overwrite unasked", false, omOverwrite, kNoHandler, false, "new", 0},
        {"skip unasked", false, omSkip, kNoHandler, false, "old", 0},
        {"asked, overwrite", true, omSkip, kOverwrite, false, "new", 1},
        {"asked, skip", true, omOverwrite, kSkip, false, "old", 1},
        {"nobody to ask", true, omOverwrite, kNoHandler, false, "old", 0},
        {"read-only, overwrite", false, omOverwrite, kNoHandler, true, "new", 0},
        {"read-only, skip", false, omSkip, kNoHandler, true, "old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = ScratchDir(std::string("extractfiles-exists-") + c.what);
        const std::string archive = Archive(dir, {{"f.txt", "new"}, {"g.txt", "fresh"}});
        const std::string target = Join(dir, "out");
        ASSERT_TRUE(os::DirCreate(target));
        const std::string old = Join(target, "f.txt");
        WriteAll(old, "old");
        if (c.readOnly) {
            ASSERT_TRUE(os::SetAttributes(old, os::faReadOnly));
        }
        const Outcome r = Extract(archive, target, [&](TUnBase& u, Outcome& run) {
            u.SetConfirmOverwrites(c.confirm);
            u.SetOverwriteMode(c.mode);
            if (c.answer == kNoHandler) return;
            u.OnFileExists = [&run, &c](TObject*, const std::string& fn, TDateTime, TOverwriteMode& m) {
                EXPECT_EQ(LastPart(fn), "f.txt");
                ++run.asked;
                m = c.answer == kOverwrite ? omOverwrite : omSkip;
            };
        });
        EXPECT_EQ(r.asked, c.asked);
        EXPECT_EQ(ReadAll(old), c.content);
        EXPECT_EQ(ReadAll(Join(target, "g.txt")), "fresh");
        EXPECT_TRUE(r.errors.empty());
        // A file kept is kept as it was, read-only or not. (What a file
        // written over keeps differs: Wine run as root writes a read-only
        // file without being asked to clear it.)
        if (std::string(c.content) == "old") {
            EXPECT_EQ((os::GetAttributes(old) & os::faReadOnly) != 0, c.readOnly);
        }
        os::SetAttributes(old, os::faArchive);
    }
}

TEST(ExtractFiles, EveryFileGetsTheEntrysTimeAndAttributes) {
    const std::string dir = ScratchDir("extractfiles-stamps");
    test::ZItem plain{"plain.txt", "p"}, locked{"sub/locked.txt", "l"};
    plain.dosDate = 0x2A4320A3;   // 2001-02-03 04:05:06
    locked.dosDate = 0x3C8B5A10;  // 2010-04-11 11:16:32
    locked.attr = os::faReadOnly | os::faArchive;
    const std::string archive = Archive(dir, {plain, locked});
    const std::string target = Join(dir, "out");
    const Outcome r = Extract(archive, target, nullptr);
    EXPECT_EQ(r.ends, (std::map<std::string, bool>{{"plain.txt", true}, {"locked.txt", true}}));
    for (const test::ZItem& it : {plain, locked}) {
        SCOPED_TRACE(it.name);
        const std::string name = Join(target, it.name);
        os::FileTimes t;
        ASSERT_TRUE(os::GetTimes(name, t));
        EXPECT_EQ(FileTimeToDosDate(t.lastWrite), it.dosDate);
        EXPECT_EQ((os::GetAttributes(name) & os::faReadOnly) != 0, (it.attr & os::faReadOnly) != 0);
        os::SetAttributes(name, os::faArchive);
    }
}

TEST(ExtractFiles, AFolderRemovedInTheMiddleOfARunIsMadeAgain) {
    const std::string dir = ScratchDir("extractfiles-gone");
    const std::string archive = Archive(dir, {{"sub/one.txt", "1"}, {"sub/two.txt", "2"}, {"sub/deep/three.txt", "3"}});
    const std::string target = Join(dir, "out");
    const Outcome r = Extract(archive, target, [&](TUnBase& u, Outcome&) {
        const auto prior = u.OnEnd;
        u.OnEnd = [prior](TObject* s, const std::string& fn, bool pass) {
            prior(s, fn, pass);
            // Each entry takes its folder away once it is written.
            os::FileDelete(fn);
            os::DirRemove(ExtractFilePath(fn));
        };
    });
    EXPECT_EQ(r.ends, (std::map<std::string, bool>{{"one.txt", true}, {"two.txt", true}, {"three.txt", true}}));
    EXPECT_TRUE(r.errors.empty());
}

}  // namespace
}  // namespace bramble
