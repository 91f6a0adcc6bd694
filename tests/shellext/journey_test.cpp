// The shell extension and the program together: the command line an item
// builds, as the stand-in bramble.exe recorded it, run by the real program,
// which must find the archive the user right-clicked.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <map>
#include <string>
#include <vector>

#include "app/registry_redirect.h"
#include "app/shellreg/clsid.h"
#include "engine/core/os.h"
#include "shell_support.h"
#include "support/programrun.h"
#include "support/testenv.h"
#include "support/zipbuild.h"
#include "ui/registry.h"

namespace bramble {
namespace {

using test::DropData;
using test::Ptr;
using test::ShellExt;
using testing::RegistryRedirect;

const char* const kProgramKey = "Software\\Quillmar\\Bramble";

// The command line the extension's item Offset starts for the wide-named
// File, with the stand-in in Root; empty when nothing was started.
std::string ItemCommandLine(const std::wstring& File, const std::string& Root, const std::string& Log, UINT Offset) {
    RegistryRedirect hkcu{HKEY_CURRENT_USER, "Journey"};
    if (!hkcu.ok()) return {};
    {
        TRegistry reg;
        if (!reg.OpenKey(kProgramKey, true)) return {};
        reg.WriteString("RootDir", Root);
    }
    Ptr<IClassFactory> factory;
    if (FAILED(ShellExt().GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()))) return {};
    Ptr<IShellExtInit> init;
    if (FAILED(factory->CreateInstance(nullptr, IID_IShellExtInit, init.out()))) return {};
    DropData drop(std::vector<std::wstring>{File});
    if (init->Initialize(nullptr, &drop, nullptr) != S_OK) return {};
    Ptr<IContextMenu> menu;
    if (FAILED(init->QueryInterface(IID_IContextMenu, menu.out()))) return {};
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.lpVerb = MAKEINTRESOURCEA(Offset);
    info.nShow = SW_SHOWNORMAL;
    if (menu->InvokeCommand(&info) != S_OK) return {};
    // The stand-in writes its line whole; a loaded machine starts programs
    // slowly.
    for (int waited = 0; waited < 60000; waited += 50) {
        if (os::FileExists(Log)) {
            std::string line = test::ReadAll(Log);
            DeleteFileA(Log.c_str());
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            return line;
        }
        Sleep(50);
    }
    return {};
}

std::map<std::string, std::string> FilesBelow(const std::string& Dir, const std::string& Prefix = "") {
    std::map<std::string, std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(test::Join(Dir, "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (auto& [n, d] : FilesBelow(test::Join(Dir, name), Prefix + name + "\\")) out[n] = d;
        } else {
            out[Prefix + name] = test::ReadAll(test::Join(Dir, name));
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

// The program reads this prefix's own registry: its start-up question is
// switched off for the run, and what the run stored goes again.
class ProgramSettings {
public:
    ProgramSettings() {
        TRegistry r;
        had_ = r.KeyExists(kProgramKey);
        if (r.OpenKey(std::string(kProgramKey) + "\\Options", true)) r.WriteString("DefaultCheck", "No");
    }
    ~ProgramSettings() {
        if (had_) return;
        TRegistry r;
        for (const char* k : {"Software\\Quillmar\\Bramble\\Options", "Software\\Quillmar\\Bramble\\Pos",
                              "Software\\Quillmar\\Bramble", "Software\\Quillmar"})
            r.DeleteKey(k);
    }

private:
    bool had_ = false;
};

TEST(ShellExtJourney, FastExtractOfANameOutsideTheCodePageExtractsTheArchive) {
    const std::string scratch = test::ScratchDir("journey");
    const std::wstring archive = std::wstring(scratch.begin(), scratch.end()) + L"\\\x03A9mega.zip";
    BOOL lossy = FALSE;
    char probe[MAX_PATH];
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, archive.c_str(), -1, probe, sizeof probe, nullptr, &lossy);
    if (!lossy) GTEST_SKIP() << "this code page holds the name";
    const std::map<std::string, std::string> inside{{"hello.txt", "hello from the archive"},
                                                    {"sub\\nested.txt", "one level down"}};
    std::vector<test::ZItem> items(2);
    items[0].name = "hello.txt";
    items[0].data = inside.at("hello.txt");
    items[1].name = "sub/nested.txt";
    items[1].data = inside.at("sub\\nested.txt");
    const std::string zip = test::BuildZip(items);
    HANDLE f = CreateFileW(archive.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(f, zip.data(), static_cast<DWORD>(zip.size()), &wrote, nullptr);
    CloseHandle(f);
    ASSERT_EQ(wrote, zip.size());

    // The stand-in, in a folder with a blank as users have them.
    const std::string root = test::Join(scratch, "Program Files");
    os::DirCreate(root);
    ASSERT_TRUE(CopyFileA(test::WindowsPath(FAKE_BRAMBLE_DEFAULT).c_str(), test::Join(root, "bramble.exe").c_str(),
                          FALSE));
    const std::string log = test::Join(scratch, "started.txt");
    SetEnvironmentVariableA("BRAMBLE_FAKE_LOG", log.c_str());
    const std::string line = ItemCommandLine(archive, root, log, 0);
    SetEnvironmentVariableA("BRAMBLE_FAKE_LOG", nullptr);
    const std::string stand_in = "\"" + root + "\\bramble.exe\" /x \"";
    ASSERT_EQ(line.compare(0, stand_in.size(), stand_in), 0) << line;
    const std::string passed = line.substr(stand_in.size(), line.size() - stand_in.size() - 1);

    // The same switches and path, run by the real program.
    ProgramSettings settings;
    DWORD code = 0;
    const std::vector<std::string> boxes =
        test::RunAnswering("\"" + test::ProgramPath() + "\"" + line.substr(line.find(" /x ")), code);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    // Extracted into the folder named like the archive as it was passed;
    // nothing made under the look-alike name "Omega".
    const std::string folder = passed.substr(0, passed.rfind('.'));
    EXPECT_EQ(FilesBelow(folder), inside) << folder;
    EXPECT_EQ(GetFileAttributesA(test::Join(scratch, "Omega").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace bramble
