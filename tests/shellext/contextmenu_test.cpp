// bmshell.dll as the shell drives it: loaded by path, its class made
// through DllGetClassObject and, once registered, through CoCreateInstance;
// initialised with a file drop; its items, identifiers, bitmaps and help
// texts read back from the menu; each item invoked against a stand-in
// bramble.exe that records its command line.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "app/registry_redirect.h"
#include "app/shellreg/clsid.h"
#include "engine/core/os.h"
#include "shell_support.h"
#include "support/testenv.h"
#include "ui/registry.h"

namespace bramble {
namespace {

using test::BoxWatcher;
using test::DropData;
using test::Ptr;
using test::ShellExt;
using testing::RegistryRedirect;

// A handler made through the library's factory, initialised with a drop
// of the files.
struct Handler {
    Ptr<IContextMenu> menu;
    // init stays E_UNEXPECTED unless Initialize was actually reached, so a test asserting h.init
    // == S_OK also fails when getting the factory, the object or its init face failed first.
    HRESULT init = E_UNEXPECTED;
    // The object is created through IContextMenu and its IShellExtInit is queried from that same
    // object, so the menu the tests use afterwards is the very handler that was initialised. The
    // wide flag goes to DropData and picks the encoding of the names in the drop.
    explicit Handler(const std::vector<std::string>& files, bool wide = false) {
        Ptr<IClassFactory> factory;
        if (FAILED(ShellExt().GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()))) return;
        if (FAILED(factory->CreateInstance(nullptr, IID_IContextMenu, menu.out()))) return;
        Ptr<IShellExtInit> init_face;
        if (FAILED(menu->QueryInterface(IID_IShellExtInit, init_face.out()))) return;
        // The drop exists only inside this constructor. Tests that later build menus and invoke
        // items on h.menu therefore rely on the handler keeping what it needs from the file during
        // Initialize.
        DropData drop(files, wide);
        init = init_face->Initialize(nullptr, &drop, nullptr);
    }
};

// One entry read back from a menu: its text, its command identifier and the two check-mark
// bitmaps. The menu tests compare these with each other and across handlers.
struct MenuItem {
    std::string text;
    UINT id;
    HBITMAP checked, unchecked;
};

// Items are read by position in order, so index i of the result is position i of the menu. This is
// what lets tests find the shell's items on both sides of the handler's own.
std::vector<MenuItem> Items(HMENU menu) {
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // The text is cut to what fits in 300 chars. cch counts characters, which equals sizeof
        // for a char buffer.
        char text[300] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // MIIM_STRING, together with dwTypeData and cch, asks for the text. MIIM_CHECKMARKS fills
        // hbmpChecked and hbmpUnchecked, and MIIM_ID fills wID.
        info.fMask = MIIM_ID | MIIM_CHECKMARKS | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        // TRUE makes the second argument a position, not a command identifier.
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        items.push_back({text, info.wID, info.hbmpChecked, info.hbmpUnchecked});
    }
    return items;
}

// A menu holding Count items of the shell's own before ours go in.
HMENU ShellMenu(int Count) {
    // Identifiers start at 9000 and texts read "Shell item i". With Count 7 and insertion at
    // position 5, "Shell item 4" stays at index 4 and "Shell item 5" follows the handler's last
    // item.
    HMENU menu = CreatePopupMenu();
    for (int i = 0; i < Count; ++i)
        AppendMenuA(menu, MF_STRING, 9000 + i, ("Shell item " + std::to_string(i)).c_str());
    return menu;
}

TEST(ShellExtLibrary, ServesOneClassAndStaysWhileAnythingOfItIsAlive) {
    const auto& lib = ShellExt();
    // A null Module means the library could not be loaded; Path is printed to show which file was
    // tried.
    ASSERT_TRUE(lib.Module) << lib.Path;
    ASSERT_TRUE(lib.GetClassObject && lib.CanUnloadNow && lib.RegisterServer && lib.UnregisterServer);
    EXPECT_EQ(lib.CanUnloadNow(), S_OK);

    // Another class: refused, and the out pointer cleared.
    void* out = reinterpret_cast<void*>(0x1234);
    // out is preset to a non-null marker, so the check that follows proves the call wrote null
    // itself rather than finding it already null.
    EXPECT_EQ(lib.GetClassObject(IID_IUnknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // The right class with the wrong interface: the class object is refused for IContextMenu.
    EXPECT_EQ(lib.GetClassObject(ShellExtClassId, IID_IContextMenu, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    {
        Ptr<IClassFactory> factory;
        ASSERT_EQ(lib.GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()), S_OK);
        EXPECT_EQ(lib.CanUnloadNow(), S_FALSE);  // a reference to the factory is held
        Ptr<IUnknown> aggregate;
        // A non-null outer unknown asks for aggregation. The factory pointer serves only as some
        // non-null IUnknown here.
        EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.p), IID_IUnknown, aggregate.out()),
                  CLASS_E_NOAGGREGATION);
        Ptr<IUnknown> odd;
        // The handler object does not offer IClassFactory, and the out pointer must come back
        // null.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, odd.out()), E_NOINTERFACE);
        EXPECT_EQ(odd.p, nullptr);

        // The lock holds the library independently of any object. After the factory's only
        // reference is released by hand, the lock is the sole thing keeping CanUnloadNow at
        // S_FALSE.
        factory->LockServer(TRUE);
        factory->Release();
        // p is cleared after the manual Release, so the wrapper no longer points at the released
        // factory.
        factory.p = nullptr;
        EXPECT_EQ(lib.CanUnloadNow(), S_FALSE);  // the lock holds it
        // A fresh factory is fetched only to call LockServer(FALSE), which balances the earlier
        // TRUE.
        ASSERT_EQ(lib.GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()), S_OK);
        factory->LockServer(FALSE);

        // Both faces of a handler are one object with one count.
        Ptr<IContextMenu> menu;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, menu.out()), S_OK);
        Ptr<IShellExtInit> init;
        ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, init.out()), S_OK);
        // By the COM identity rule, IUnknown queried from either interface of one object must be
        // the same pointer.
        Ptr<IUnknown> a, b;
        menu->QueryInterface(IID_IUnknown, a.out());
        init->QueryInterface(IID_IUnknown, b.out());
        EXPECT_EQ(a.p, b.p);
        // With the factory gone, only the handler's references in menu, init, a and b keep the
        // library in use.
        factory->Release();
        factory.p = nullptr;
        EXPECT_EQ(lib.CanUnloadNow(), S_FALSE);  // the handler lives
    }
    // Every wrapper of the block has ended here. S_OK holds only if all of them gave back their
    // references and the lock was balanced.
    EXPECT_EQ(lib.CanUnloadNow(), S_OK);
}

// Each case starts from a handler that already holds a file. A failed Initialize must therefore
// clear it: zero inserted items shows the earlier file is forgotten, not merely that the new one
// was refused.
TEST(ShellExtInitialize, TakesExactlyOneFileAndReleasesTheDrop) {
    Ptr<IClassFactory> factory;
    ASSERT_EQ(ShellExt().GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()), S_OK);
    struct Case {
        const char* what;
        std::vector<std::string> files;
        bool wide, offer;
        HRESULT result;
        UINT items;  // what QueryContextMenu inserts afterwards
    };
    // The ANSI .rar gives 2 items and the wide .zip gives 3, the zip adding the self-extracting
    // item. offer false means the drop does not offer the file-drop format, which gives
    // DV_E_FORMATETC.
    const Case cases[] = {
        {"one ANSI name", {"C:\\data\\x.rar"}, false, true, S_OK, 2},
        {"one wide name", {"C:\\data\\x.zip"}, true, true, S_OK, 3},
        {"two files", {"C:\\a.zip", "C:\\b.zip"}, false, true, E_FAIL, 0},
        {"no file", {}, false, true, E_FAIL, 0},
        {"no file drop offered", {"C:\\a.zip"}, false, false, DV_E_FORMATETC, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<IShellExtInit> init;
        // A new handler for each case keeps the cases from sharing state.
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, init.out()), S_OK);
        // A handler that held a file before forgets it on a failed call.
        DropData earlier({"C:\\before.zip"});
        ASSERT_EQ(init->Initialize(nullptr, &earlier, nullptr), S_OK);

        DropData drop(c.files, c.wide, c.offer);
        EXPECT_EQ(init->Initialize(nullptr, &drop, nullptr), c.result);
        // Whatever Initialize returned, the drop's Released count must match its Handed count.
        EXPECT_EQ(drop.Released(), drop.Handed());
        Ptr<IContextMenu> menu;
        ASSERT_EQ(init->QueryInterface(IID_IContextMenu, menu.out()), S_OK);
        HMENU m = CreatePopupMenu();
        // QueryContextMenu reports the number of inserted items in the code part of its success
        // HRESULT, and HRESULT_CODE extracts it. Identifiers 100..200 leave room for all items.
        EXPECT_EQ(HRESULT_CODE(menu->QueryContextMenu(m, 0, 100, 200, CMF_NORMAL)), static_cast<int>(c.items));
        EXPECT_EQ(GetMenuItemCount(m), static_cast<int>(c.items));
        DestroyMenu(m);
    }
    Ptr<IShellExtInit> init;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, init.out()), S_OK);
    // A null data object is refused with E_INVALIDARG.
    EXPECT_EQ(init->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
}

// Archives get "Fast Extract <leaf>" and "Extract to..."; only zip, matched regardless of case as
// in .ZIP, adds the self-extracting item. Other files get "Add to" with the leaf up to its first
// dot: "report.final.doc" gives "report", ".profile" gives "". x.tar.gz counts as an archive while
// x.zipx does not.
TEST(ShellExtMenu, ItemsTextsIdentifiersAndBitmapsFollowTheFileKind) {
    struct Case {
        const char* file;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"C:\\Backup\\Backup.ZIP", {"Fast Extract Backup.ZIP", "Extract to...", "Create Self-Extracting (EXE)"}},
        {"C:\\x.tar.gz", {"Fast Extract x.tar.gz", "Extract to..."}},
        {"C:\\x.Z", {"Fast Extract x.Z", "Extract to..."}},
        {"C:\\x.lzh", {"Fast Extract x.lzh", "Extract to..."}},
        {"D:\\a b\\x.rar", {"Fast Extract x.rar", "Extract to..."}},
        {"C:\\x.zipx", {"Add to x.zip"}},
        {"C:\\x", {"Add to x.zip"}},
        {"C:\\docs\\report.final.doc", {"Add to report.zip"}},
        {"C:\\home\\.profile", {"Add to .zip"}},
        {"C:\\my.rar\\README", {"Add to README.zip"}},  // a dot in a folder is no extension
        // A menu shows "&" doubled as itself.
        {"C:\\Tom & Jerry.arj", {"Fast Extract Tom && Jerry.arj", "Extract to..."}},
        {"C:\\R&D.txt", {"Add to R&&D.zip"}},
    };
    // shared takes the first bitmap seen. Every later item of every case must carry that same
    // handle, so one bitmap serves all handlers.
    HBITMAP shared = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Handler h({c.file});
        ASSERT_EQ(h.init, S_OK);
        // Seven shell items, with ours inserted at position 5 from identifier 300. For Backup.ZIP,
        // indices 5..7 hold ours with ids 300..302, and the menu grows from 7 to 10 items.
        HMENU menu = ShellMenu(7);
        const HRESULT hr = h.menu->QueryContextMenu(menu, 5, 300, 400, CMF_NORMAL);
        EXPECT_TRUE(SUCCEEDED(hr));
        EXPECT_EQ(HRESULT_CODE(hr), static_cast<int>(c.texts.size()));
        const std::vector<MenuItem> items = Items(menu);
        ASSERT_EQ(items.size(), 7 + c.texts.size());
        for (size_t i = 0; i < c.texts.size(); ++i) {
            const MenuItem& it = items[5 + i];
            EXPECT_EQ(it.text, c.texts[i]);
            // Each identifier is the first identifier plus the item's offset.
            EXPECT_EQ(it.id, 300 + i);
            ASSERT_NE(it.checked, nullptr);
            // One bitmap is used for both the checked and the unchecked state.
            EXPECT_EQ(it.checked, it.unchecked);
            // One bitmap for every item of every handler.
            if (!shared) shared = it.checked;
            EXPECT_EQ(it.checked, shared);
        }
        // The shell's own items keep their places around ours.
        EXPECT_EQ(items[4].text, "Shell item 4");
        // For example, with two inserted items, index 7 holds "Shell item 5".
        EXPECT_EQ(items[5 + c.texts.size()].text, "Shell item 5");
        DestroyMenu(menu);
    }
    ASSERT_NE(shared, nullptr);
    BITMAP bm{};
    // GetObjectA returns the number of bytes written. Getting a whole BITMAP back shows the handle
    // is a bitmap.
    ASSERT_EQ(GetObjectA(shared, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 14);
    EXPECT_EQ(bm.bmHeight, 14);
}

TEST(ShellExtMenu, FlagsAndTheIdentifierRangeDecideWhatGoesIn) {
    struct Case {
        UINT flags, first, last;
        int inserted;
    };
    // CMF_DEFAULTONLY alone (1) inserts nothing, yet combined with CMF_EXPLORE (1|4 = 5) it
    // inserts all three. The range is inclusive: 10..11 holds 2 items, 10..10 holds 1, and 10..9
    // holds none. The range at the top of UINT gives 2 without wrapping.
    const Case cases[] = {
        {CMF_NORMAL, 10, 100, 3},
        {CMF_EXPLORE, 10, 100, 3},
        {CMF_DEFAULTONLY, 10, 100, 0},
        {CMF_VERBSONLY, 10, 100, 0},
        {CMF_NOVERBS, 10, 100, 0},
        {CMF_DEFAULTONLY | CMF_EXPLORE, 10, 100, 3},
        {CMF_NORMAL | CMF_EXTENDEDVERBS, 10, 100, 3},  // only the low four bits count
        // Identifiers past the shell's range belong to other handlers.
        {CMF_NORMAL, 10, 11, 2},
        {CMF_NORMAL, 10, 10, 1},
        {CMF_NORMAL, 10, 9, 0},
        {CMF_NORMAL, 0xFFFFFFFE, 0xFFFFFFFF, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " ids " << c.first << ".." << c.last);
        Handler h({"C:\\x.zip"});
        HMENU menu = CreatePopupMenu();
        const HRESULT hr = h.menu->QueryContextMenu(menu, 0, c.first, c.last, c.flags);
        // The whole HRESULT is compared, so it must carry no bits beyond success and the count.
        EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_SUCCESS, 0, c.inserted));
        EXPECT_EQ(GetMenuItemCount(menu), c.inserted);
        DestroyMenu(menu);
    }
}

// The help text depends only on the offset, not on the file kind or on which items were inserted.
// Offset 3 and higher are refused.
TEST(ShellExtMenu, HelpTextsFollowTheOffsetAndOnlyTheAnsiRequestIsAnswered) {
    struct Case {
        const char* file;
        UINT_PTR offset;
        const char* text;  // null: no such offset
    };
    const Case cases[] = {
        {"C:\\x.zip", 0, "Fast Extract the selected archive"},
        {"C:\\x.zip", 1, "Extract all files in the archive"},
        {"C:\\x.zip", 2, "Make Self-Extracting archive (.EXE)"},
        {"C:\\x.zip", 3, nullptr},
        {"C:\\x.rar", 1, "Extract all files in the archive"},
        // Offsets past what the file was offered still have their text.
        {"C:\\x.rar", 2, "Make Self-Extracting archive (.EXE)"},
        {"C:\\notes.txt", 0, "Fast add the selected file to archive"},
        {"C:\\notes.txt", 1, "Extract all files in the archive"},
        {"C:\\notes.txt", 2, "Make Self-Extracting archive (.EXE)"},
        {"C:\\notes.txt", 0x10000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << " offset " << c.offset);
        Handler h({c.file});
        char ansi[80];
        // Filling with 'Z' shows exactly which bytes the call wrote.
        std::memset(ansi, 'Z', sizeof ansi);
        const HRESULT a = h.menu->GetCommandString(c.offset, GCS_HELPTEXTA, nullptr, ansi, sizeof ansi);
        if (!c.text) {
            EXPECT_EQ(a, E_INVALIDARG);
            // On refusal the first byte is still 'Z', so nothing was written.
            EXPECT_EQ(ansi[0], 'Z');
            continue;
        }
        EXPECT_EQ(a, S_OK);
        EXPECT_STREQ(ansi, c.text);

        // A short buffer gets what fits and the terminator, nothing past it.
        std::memset(ansi, 'Z', sizeof ansi);
        // With cch 5, four characters and a terminator fit. For example "Fast" goes into indices
        // 0..3, '\0' into index 4, and index 5 must still be 'Z'.
        EXPECT_EQ(h.menu->GetCommandString(c.offset, GCS_HELPTEXTA, nullptr, ansi, 5), S_OK);
        EXPECT_EQ(std::string(ansi, 6), std::string(c.text, 4) + '\0' + 'Z');
    }

    // Every other request is acknowledged and writes nothing, whatever the offset.
    const UINT others[] = {GCS_HELPTEXTW, GCS_VERBA, GCS_VERBW, GCS_VALIDATEA, GCS_VALIDATEW, GCS_VERBICONW};
    Handler h({"C:\\x.zip"});
    for (UINT type : others) {
        for (UINT_PTR offset : {UINT_PTR(0), UINT_PTR(2), UINT_PTR(7)}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " offset " << offset);
            char buf[80];
            std::memset(buf, 'Z', sizeof buf);
            // The call is told 40 bytes, but all 80 are checked to still be 'Z'.
            EXPECT_EQ(h.menu->GetCommandString(offset, type, nullptr, buf, 40), S_OK);
            EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, 'Z'));
        }
    }
    // A handler with no file answers by the offset too.
    Ptr<IClassFactory> factory;
    ASSERT_EQ(ShellExt().GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()), S_OK);
    Ptr<IContextMenu> empty;
    // This handler never receives Initialize.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, empty.out()), S_OK);
    char buf[64];
    EXPECT_EQ(empty->GetCommandString(1, GCS_HELPTEXTA, nullptr, buf, sizeof buf), S_OK);
    EXPECT_STREQ(buf, "Extract all files in the archive");
}

// ---- invoking ----------------------------------------------------------------------

class ShellExtInvoke : public ::testing::Test {
protected:
    // Each test of the fixture gets this HKEY_CURRENT_USER redirect. SetUp stops the test when
    // ok() is false, before any RootDir is written.
    RegistryRedirect hkcu{HKEY_CURRENT_USER, "User"};
    std::string scratch, root, log;

    void SetUp() override {
        ASSERT_TRUE(hkcu.ok());
        scratch = test::ScratchDir("invoke");
        // Blanks in the program's folder and in the archive's.
        root = test::Join(scratch, "Program Files");
        os::DirCreate(root);
        root = test::Join(root, "Bramble Two");
        os::DirCreate(root);
        // FALSE lets the copy overwrite one left by an earlier test.
        ASSERT_TRUE(CopyFileA(test::WindowsPath(FAKE_BRAMBLE_DEFAULT).c_str(),
                              test::Join(root, "bramble.exe").c_str(), FALSE));
        os::DirCreate(test::Join(scratch, "a b"));
        log = test::Join(scratch, "started.txt");
        SetEnvironmentVariableA("BRAMBLE_FAKE_LOG", log.c_str());
    }
    void TearDown() override { SetEnvironmentVariableA("BRAMBLE_FAKE_LOG", nullptr); }

    // The program key is created if missing. ASSERT inside a void helper returns only from the
    // helper, not from the calling test.
    static void SetRootDir(const std::string& dir) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Quillmar\\Bramble", true));
        reg.WriteString("RootDir", dir);
    }
    // Only the fields the handler is tested on are set. verb is either a name or an offset built
    // with Offset.
    static HRESULT Invoke(IContextMenu* menu, LPCSTR verb, HWND owner = nullptr, DWORD mask = 0) {
        CMINVOKECOMMANDINFO info{};
        info.cbSize = sizeof info;
        info.fMask = mask;
        info.hwnd = owner;
        info.lpVerb = verb;
        info.nShow = SW_SHOWNORMAL;
        return menu->InvokeCommand(&info);
    }
    // The number sits in the pointer's low word with the high bits zero, which is how an offset is
    // told from a verb string.
    static LPCSTR Offset(UINT n) { return MAKEINTRESOURCEA(n); }
    // The command line the stand-in was started with; empty when it was
    // not started within a minute (a loaded machine starts programs
    // slowly).
    std::string Started() {
        // 1200 tries at 50 ms make the minute. The log is deleted after reading, so the next call
        // waits for a new start.
        for (int i = 0; i < 1200; ++i) {
            if (os::FileExists(log)) {
                std::string line = test::ReadAll(log);
                DeleteFileA(log.c_str());
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                return line;
            }
            Sleep(50);
        }
        return {};
    }
    // For example, sw "/x" and file "S\a b\x.rar" give "\"<root>\\bramble.exe\" /x \"S\\a
    // b\\x.rar\"", with both paths quoted because they contain blanks.
    std::string Expected(const char* sw, const std::string& file) {
        return "\"" + root + "\\bramble.exe\" " + sw + " \"" + file + "\"";
    }
};

TEST_F(ShellExtInvoke, EachItemStartsTheProgramWithItsSwitchAndTheQuotedPath) {
    SetRootDir(root);
    struct Case {
        const char* name;
        UINT offset;
        const char* sw;
    };
    // Offset 0 maps to /x and 1 to /e for archives, and 2 to /s. For a file offered "Add to",
    // offset 0 is /a.
    const Case cases[] = {
        {"x.rar", 0, "/x"},           {"x.rar", 1, "/e"},
        {"Backup.ZIP", 0, "/x"},      {"Backup.ZIP", 1, "/e"},
        {"Backup.ZIP", 2, "/s"},      {"report.final.doc", 0, "/a"},
        // Offsets are taken as they come, whatever the file was offered.
        {"x.rar", 2, "/s"},           {"report.final.doc", 1, "/e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " offset " << c.offset);
        const std::string file = test::Join(test::Join(scratch, "a b"), c.name);
        // Gives the path a real file before the handler is made for it.
        test::WriteAll(file, "x");
        Handler h({file});
        ASSERT_EQ(h.init, S_OK);
        EXPECT_EQ(Invoke(h.menu.p, Offset(c.offset)), S_OK);
        EXPECT_EQ(Started(), Expected(c.sw, file));
    }
    // RootDir stored without its terminator: the folder, nothing past it.
    const std::string file = test::Join(test::Join(scratch, "a b"), "x.rar");
    Handler h({file});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Quillmar\\Bramble", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // The size excludes the terminator, so the stored value has no trailing NUL. The started line
    // must still name exactly the folder.
    RegSetValueExA(key, "RootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(root.data()), static_cast<DWORD>(root.size()));
    RegCloseKey(key);
    EXPECT_EQ(Invoke(h.menu.p, Offset(0)), S_OK);
    EXPECT_EQ(Started(), Expected("/x", file));
}

TEST_F(ShellExtInvoke, RefusesOffsetsAboveTwoAndVerbNamesAndReportsAFailedStart) {
    const std::string rar = test::Join(test::Join(scratch, "a b"), "x.rar");
    test::WriteAll(rar, "x");
    SetRootDir(root);
    {
        Handler h({rar});
        EXPECT_EQ(Invoke(h.menu.p, "open"), E_FAIL);
        EXPECT_EQ(Invoke(h.menu.p, Offset(3)), E_INVALIDARG);
        EXPECT_EQ(Invoke(h.menu.p, Offset(0xFFFF)), E_INVALIDARG);
        EXPECT_EQ(h.menu->InvokeCommand(nullptr), E_INVALIDARG);
        EXPECT_FALSE(os::FileExists(log));
    }

    // A real window is created so that the box's owner can be compared with it.
    HWND owner = CreateWindowA("STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char* what;
        std::string rootDir;  // "-": no value at all, "#": a number
    };
    const Case cases[] = {
        {"no RootDir", "-"},
        {"a number as RootDir", "#"},
        {"empty RootDir", ""},
        {"no program in RootDir", scratch},
        {"a quote in RootDir", root + "\" /evil \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Quillmar\\Bramble", true));
        // Besides the listed cases, these are the three ways RootDir is made unusable: removed, a
        // number, or a string.
        if (c.rootDir == "-")
            reg.DeleteValue("RootDir");
        else if (c.rootDir == "#")
            reg.WriteInteger("RootDir", 42);
        else
            reg.WriteString("RootDir", c.rootDir);
        Handler h({rar});
        {
            // The watcher must report the box closed before its caption, text, owner and icon are
            // read.
            BoxWatcher box;
            // The return is still S_OK; the failure shows only in the box.
            EXPECT_EQ(Invoke(h.menu.p, Offset(1), owner), S_OK);
            ASSERT_TRUE(box.Closed());
            EXPECT_EQ(box.Caption, "Error");
            EXPECT_EQ(box.Text, "Error executing Bramble.");
            EXPECT_EQ(box.Owner, owner);
            // LoadIconA with a null instance returns the shared system icon, so comparing handles
            // is meaningful.
            EXPECT_EQ(box.Icon, LoadIconA(nullptr, IDI_ERROR));
        }
        {
            // The box is the report even when the caller asked for no windows.
            BoxWatcher box;
            EXPECT_EQ(Invoke(h.menu.p, Offset(1), owner, CMIC_MASK_FLAG_NO_UI), S_OK);
            ASSERT_TRUE(box.Closed());
            EXPECT_EQ(box.Text, "Error executing Bramble.");
        }
        EXPECT_FALSE(os::FileExists(log));
    }
    DestroyWindow(owner);
}

TEST_F(ShellExtInvoke, NamesOutsideTheAnsiCodePageArriveInTheirShortForm) {
    SetRootDir(root);
    // A name with letters the code page lacks, and one whose letters it
    // would turn into look-alikes (a Greek capital omega into "O").
    const std::pair<const char*, const wchar_t*> leaves[] = {{"Cyrillic", L"\x0416\x0443\x043A.zip"},
                                                             {"Greek", L"\x03A9mega.zip"}};
    // tried counts names the code page cannot hold. When it stays zero, the test is skipped after
    // the loop.
    int tried = 0;
    for (const auto& [what, leaf] : leaves) {
        SCOPED_TRACE(what);
        // Each byte of scratch becomes one wide character.
        const std::wstring name = std::wstring(scratch.begin(), scratch.end()) + L"\\" + leaf;
        HANDLE f = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
        BOOL lossy = FALSE;
        char probe[MAX_PATH];
        // WC_NO_BEST_FIT_CHARS stops the omega from turning into "O", so lossy is set whenever the
        // code page truly lacks a letter.
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, probe, sizeof probe, nullptr, &lossy);
        if (!lossy) continue;  // this code page holds the name
        ++tried;

        Ptr<IClassFactory> factory;
        ASSERT_EQ(ShellExt().GetClassObject(ShellExtClassId, IID_IClassFactory, factory.out()), S_OK);
        Ptr<IShellExtInit> init;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, init.out()), S_OK);
        // The drop carries only the wide name, which is the case the short form exists for.
        DropData drop(std::vector<std::wstring>{name});
        ASSERT_EQ(init->Initialize(nullptr, &drop, nullptr), S_OK);
        Ptr<IContextMenu> menu;
        ASSERT_EQ(init->QueryInterface(IID_IContextMenu, menu.out()), S_OK);
        EXPECT_EQ(Invoke(menu.p, Offset(0)), S_OK);
        const std::string line = Started();
        const std::string prefix = "\"" + root + "\\bramble.exe\" /x \"";
        ASSERT_EQ(line.substr(0, prefix.size()), prefix);
        // Drops the prefix and the closing quote, leaving the path as passed.
        const std::string passed = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // A '?' would mean the name was converted with its letters lost.
        EXPECT_EQ(passed.find('?'), std::string::npos) << passed;
        EXPECT_TRUE(os::FileExists(passed)) << passed;
        // The short form names this file, not another one.
        char wanted[MAX_PATH] = {};
        wchar_t wideShort[MAX_PATH] = {};
        GetShortPathNameW(name.c_str(), wideShort, MAX_PATH);
        WideCharToMultiByte(CP_ACP, 0, wideShort, -1, wanted, sizeof wanted, nullptr, nullptr);
        EXPECT_EQ(passed, std::string(wanted));
    }
    if (tried == 0) GTEST_SKIP() << "this code page holds the names";
}

// ---- registration ---------------------------------------------------------------

std::string ReadValue(HKEY root, const std::string& key, const std::string& name = "") {
    // Read-only access is enough. "<missing>" separates an absent value from an empty default
    // value, which the shellex checks rely on.
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    if (!reg.OpenKeyReadOnly(key) || !reg.ValueExists(name)) return "<missing>";
    return reg.ReadString(name);
}

// Only whether the key opens matters; the handle is closed at once.
bool KeyExists(HKEY root, const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

const char* const kApproved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

// HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE are redirected, so both registering and unregistering
// write only into the test's areas.
TEST(ShellExtRegistration, WritesItsKeysAndRemovesOnlyItsOwn) {
    RegistryRedirect hkcr{HKEY_CLASSES_ROOT, "Classes"};
    RegistryRedirect hklm{HKEY_LOCAL_MACHINE, "Machine"};
    ASSERT_TRUE(hkcr.ok() && hklm.ok());
    const std::string cls = std::string("CLSID\\") + ShellExtClassIdText;

    ASSERT_EQ(ShellExt().RegisterServer(), S_OK);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls), "Bramble ContextMenu");
    // The stored server path is compared without regard to case with the path the library was
    // loaded from.
    EXPECT_EQ(lstrcmpiA(ReadValue(HKEY_CLASSES_ROOT, cls + "\\InprocServer32").c_str(), ShellExt().Path.c_str()), 0);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls + "\\InprocServer32", "ThreadingModel"), "Apartment");
    // These keys must exist with an empty default value, which is "" here rather than "<missing>".
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "Bramble\\shellex"), "");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "Bramble\\shellex\\ContextMenuHandlers"), "");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "Bramble\\shellex\\ContextMenuHandlers\\ContMenu"), ShellExtClassIdText);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Bramble"), ShellExtClassIdText);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kApproved, ShellExtClassIdText), "Bramble ContextMenu");

    ASSERT_EQ(ShellExt().UnregisterServer(), S_OK);
    // Unregistering removes the whole CLSID tree and the Bramble\shellex tree.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, cls));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Bramble\\shellex"));
    // The program removes these when it unregisters the extension.
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Bramble"), ShellExtClassIdText);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kApproved, ShellExtClassIdText), "Bramble ContextMenu");
    // Twice is harmless.
    EXPECT_EQ(ShellExt().UnregisterServer(), S_OK);
}

TEST(ShellExtRegistration, ARegisteredHandlerIsMadeByCoCreateInstance) {
    // COM must be initialised on this thread before CoCreateInstance. CoUninitialize at the end
    // balances it.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(ShellExt().RegisterServer(), S_OK);
    {
        Ptr<IContextMenu> menu;
        ASSERT_EQ(CoCreateInstance(ShellExtClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu, menu.out()),
                  S_OK);
        Ptr<IShellExtInit> init;
        ASSERT_EQ(menu->QueryInterface(IID_IShellExtInit, init.out()), S_OK);
        DropData drop({"C:\\x.zip"});
        ASSERT_EQ(init->Initialize(nullptr, &drop, nullptr), S_OK);
        HMENU m = CreatePopupMenu();
        // Given the zip and identifiers 1..10, all three items go in.
        EXPECT_EQ(HRESULT_CODE(menu->QueryContextMenu(m, 0, 1, 10, CMF_NORMAL)), 3);
        DestroyMenu(m);
    }
    EXPECT_EQ(ShellExt().UnregisterServer(), S_OK);
    Ptr<IContextMenu> gone;
    // With the CLSID keys gone, COM can no longer find the class.
    EXPECT_NE(CoCreateInstance(ShellExtClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu, gone.out()), S_OK);
    // What the library leaves for the program to remove, removed here.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Bramble");
    HKEY approved = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kApproved, 0, KEY_SET_VALUE, &approved) == ERROR_SUCCESS) {
        RegDeleteValueA(approved, ShellExtClassIdText);
        RegCloseKey(approved);
    }
    CoUninitialize();
}

// The system's registration program run on the library, told by Wine which
// version of Windows it runs on.
bool RegisterAs(const std::string& Version) {
    // The version setting for regsvr32.exe is written under HKEY_CURRENT_USER and deleted after
    // the run.
    const char* app = "Software\\Wine\\AppDefaults\\regsvr32.exe";
    {
        TRegistry reg;
        if (!reg.OpenKey(app, true)) return false;
        reg.WriteString("Version", Version);
    }
    // /s keeps regsvr32 from showing its result box, which would otherwise wait for a click.
    std::string line = "regsvr32.exe /s \"" + ShellExt().Path + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command line, so a writable buffer from line.data() is
    // passed.
    bool ran = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    if (ran) {
        // A minute: a loaded machine starts programs slowly, and a hung
        // one fails the test rather than the suite's time limit.
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "regsvr32 did not end within a minute";
            TerminateProcess(pi.hProcess, 1);
            ran = false;
        }
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // The key is removed whether or not regsvr32 ran.
    RegDeleteKeyA(HKEY_CURRENT_USER, app);
    return ran;
}

// Only the NT shells keep a list of approved extensions.
TEST(ShellExtRegistration, TheApprovedListIsWrittenOnTheNtFamilyOnly) {
    const std::string cls = std::string("CLSID\\") + ShellExtClassIdText;
    // The approved value is cleared before and after each case, so a value from winxp cannot make
    // a later case pass.
    auto forget = [] {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKey(kApproved, false)) reg.DeleteValue(ShellExtClassIdText);
    };
    // win98 and winme must leave the approved list untouched, while winxp must add the class to
    // it.
    for (auto [version, approved] : {std::pair{"win98", false}, {"winme", false}, {"winxp", true}}) {
        SCOPED_TRACE(version);
        forget();
        ASSERT_TRUE(RegisterAs(version));
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls), "Bramble ContextMenu");
        EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kApproved, ShellExtClassIdText),
                  approved ? "Bramble ContextMenu" : "<missing>");
        // Unregistering leaves the * handler key behind, so it is removed here by hand.
        EXPECT_EQ(ShellExt().UnregisterServer(), S_OK);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Bramble");
        forget();
    }
}

}  // namespace
}  // namespace bramble
