// Cancel at the question about a drive without its disk ends what the
// engine was doing: the look at an archive, an extraction, an update. The
// question is asked once, never again by the steps that follow.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/messages.h"
#include "engine/core/os.h"
#include "engine/readers/unzip.h"
#include "engine/writers/writers.h"
#include "support/testenv.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace bramble {
namespace {

using test::Join;
using test::ReadAll;
using test::ScratchDir;

// Every drive is there until the test takes its disk out; then each look
// at it fails as an empty drive does, and the questions are counted and
// answered Cancel.
class EmptiedDrive {
public:
    EmptiedDrive() {
        provider_.volumeInfo = [this](const std::string&, os::VolumeInfo& info) {
            if (!empty) {
                info = os::VolumeInfo{};
                return true;
            }
#ifdef _WIN32
            ::SetLastError(ERROR_NOT_READY);
#else
            errno = ENOMEDIUM;
#endif
            return false;
        };
        os::SetDriveProvider(&provider_);
        os::AppHooks hooks;
        hooks.askRetryCancel = [this](const std::string&, const std::string&) {
            ++asked;
            return os::Answer::Cancel;
        };
        os::SetAppHooks(hooks);
    }
    ~EmptiedDrive() {
        os::SetDriveProvider(nullptr);
        os::SetAppHooks({});
    }
    EmptiedDrive(const EmptiedDrive&) = delete;
    EmptiedDrive& operator=(const EmptiedDrive&) = delete;

    // Natively only a drive letter makes the engine look at a drive; the OS
    // layer ignores it when opening. Under Wine the files sit on Z: already.
    static std::string OnDrive(const std::string& path) {
#ifdef _WIN32
        return path;
#else
        return "A:" + path;
#endif
    }

    bool empty = false;
    int asked = 0;

private:
    os::DriveProvider provider_;
};

TEST(DriveCancel, CancelEndsTheOperationAfterOneQuestion) {
    struct Row {
        const char* what;
        // Runs the operation with the disk taken out at its start; returns
        // the id it raised, 0 for none.
        std::function<int(EmptiedDrive&, const std::string& dir)> run;
        // What is left in dir afterwards is what was there before.
        std::function<void(const std::string& dir)> check;
    };
    const std::string plain = Join(test::FixturesDir(), "plain.zip");
    const std::vector<Row> rows = {
        {"look at the archive",
         [&](EmptiedDrive& drive, const std::string&) {
             drive.empty = true;
             TUnZIP r;
             r.SetArchiveFile(EmptiedDrive::OnDrive(plain));
             EXPECT_EQ(r.ArcType(), atFileOpenErr);
             return 0;
         },
         {}},
        {"extract",
         [&](EmptiedDrive& drive, const std::string& dir) {
             TUnZIP r;
             r.SetArchiveFile(EmptiedDrive::OnDrive(plain));
             r.SetExtractDir(EmptiedDrive::OnDrive(dir));
             r.FileSpec() = {"*.*"};
             drive.empty = true;
             EXPECT_EQ(r.Extract(), 0);
             EXPECT_TRUE(r.Cancel());
             return 0;
         },
         [](const std::string& dir) { EXPECT_FALSE(os::FileExists(Join(dir, "hello.txt"))); }},
        {"add",
         [&](EmptiedDrive& drive, const std::string& dir) {
             test::WriteAll(Join(dir, "new.txt"), "new");
             std::unique_ptr<TCompBase> w = CreateWriterForKind(atZip);
             w->SetArchiveFile(EmptiedDrive::OnDrive(Join(dir, "made.zip")));
             w->SetDefaultDir(dir);
             w->FileSpec() = {"new.txt"};
             drive.empty = true;
             try {
                 w->Compress();
             } catch (const E_RAISE& e) {
                 return e.Code();
             }
             return 0;
         },
         [](const std::string& dir) { EXPECT_FALSE(os::FileExists(Join(dir, "made.zip"))); }},
        {"delete",
         [&](EmptiedDrive& drive, const std::string& dir) {
             const std::string archive = Join(dir, "kept.zip");
             test::WriteAll(archive, ReadAll(plain));
             std::unique_ptr<TCompBase> w = CreateWriterForKind(atZip);
             w->SetArchiveFile(EmptiedDrive::OnDrive(archive));
             w->SetSwitch(swDelete);
             w->FileSpec() = {"hello.txt"};
             drive.empty = true;
             try {
                 w->Compress();
             } catch (const E_RAISE& e) {
                 return e.Code();
             }
             return 0;
         },
         [&](const std::string& dir) { EXPECT_TRUE(ReadAll(Join(dir, "kept.zip")) == ReadAll(plain)) << "changed"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string dir = ScratchDir("drive-cancel");
        EmptiedDrive drive;
        const int raised = row.run(drive, dir);
        EXPECT_EQ(drive.asked, 1);
        // A writer's run ends as every cancelled one does.
        EXPECT_TRUE(raised == 0 || raised == kUserAborted) << raised;
        if (row.check) row.check(dir);
    }
}

}  // namespace
}  // namespace bramble
