// The temporary folder and what goes into it: where a stored folder
// stands, that only files this run wrote leave it at the end, and that an
// entry dragged out reaches the shell only as a whole file this run wrote.
#include <ole2.h>

#include "app/shellreg/shellreg.h"
#include "app/widgets/dragdrop.h"
#include "engine/core/helpers.h"
#include "engine/core/os.h"
#include "main_window.h"
#include "support/zipbuild.h"

namespace bramble {
namespace {

std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

void StoreTmpDir(const std::string& Folder) {
    TRegistry r;
    r.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(r.OpenKey("Software\\Quillmar\\Bramble\\Options", true));
    r.WriteString("tmpDir", Folder);
}

// The window goes as at the end of the program: its temporary files with it.
void Close(TfrmMain*& Form) {
    TCustomForm::Free(Form);
    Form = nullptr;
}

TEST_F(MainWindow, AStoredTemporaryFolderIsMadeWholeAgainstTheProgramsFolder) {
    const std::string program = ProgramFolder();
    const std::string drive = program.substr(0, 2);
    struct Case {
        std::string stored, want;
    } cases[] = {
        {"work", program + "work\\"},
        {"work\\..\\other\\", program + "other\\"},
        {".", program},
        {"\\work", drive + "\\work\\"},
        {"D:work", "D:\\work\\"},
        {"C:\\Temp\\x", "C:\\Temp\\x\\"},
        {"\\\\server\\share\\t", "\\\\server\\share\\t\\"},
    };
    for (const Case& c : cases) {
        StoreTmpDir(c.stored);
        TfrmMain* f = Make();
        EXPECT_EQ(f->TempFolder, c.want) << c.stored;
        Close(form_);
    }
}

TEST_F(MainWindow, ARelativeTemporaryFolderNeverCostsTheUserAFile) {
    AnswerAll modals;
    modals.DialogAnswer = mrNo;  // no viewer to configure
    const std::string name = "bramble-rel-temp";
    const std::string temp = ProgramFolder() + name;
    StoreTmpDir(name);
    const std::string before = os::CurrentDir();
    TfrmMain* f = Make();
    // The user's files named like the entry in a folder named like the
    // temporary one: below the current folder of the view, and at the root
    // of the drive that is current when the program ends.
    const std::string there = ScratchDir("main-temp-rel-cwd");
    const std::vector<std::string> users = {Join(Join(there, name), "hello.txt"), "C:\\" + name + "\\hello.txt"};
    for (const std::string& u : users) {
        CreateDirectoryA(ExtractFilePath(u).c_str(), nullptr);
        test::WriteAll(u, "the user's file");
    }
    f->OpenArchive(Join(FixturesDir(), "plain.zip"));
    for (int i = 0; i < f->Entries->Count(); ++i)
        f->ListView1->SetIsSelected(i, f->Entries->GetEntry(i)->Name == "hello.txt");
    SetCurrentDirectoryA(there.c_str());
    f->mnuView2->Click();
    EXPECT_EQ(ReadAll(Join(temp, "hello.txt")), Inputs()["hello.txt"]);
    EXPECT_EQ(f->ExtractedNames, std::set<std::string>{Join(temp, "hello.txt")});
    SetCurrentDirectoryA("C:\\");
    Close(form_);
    for (const std::string& u : users) EXPECT_EQ(ReadAll(u), "the user's file") << u;
    EXPECT_FALSE(os::FileExists(Join(temp, "hello.txt")));
    RemoveDirectoryA(temp.c_str());
    DeleteFileA(users[1].c_str());
    RemoveDirectoryA(ExtractFilePath(users[1]).c_str());
    SetCurrentDirectoryA(before.c_str());
}

test::ZItem Item(const std::string& Name, bool BadCrc = false) {
    test::ZItem it;
    it.name = Name;
    it.data = "data of " + Name;
    it.badCrc = BadCrc;
    return it;
}

TEST_F(MainWindow, DraggingOutDropsOnlyWholeFilesThisRunWrote) {
    AnswerAll modals;
    modals.Drive = [](TCustomForm*) { return mrNo; };  // keeps an older copy
    TfrmMain* f = Make();
    const std::string dir = ScratchDir("main-drag-whole");
    const std::string archive = Join(dir, "mixed.zip");
    test::WriteAll(archive, test::BuildZip({Item("good.txt"), Item("bad.txt", true), Item("old.txt")}));
    f->OpenArchive(archive);
    struct Case {
        std::vector<std::string> selected;
        bool dropped;
    } cases[] = {
        {{"good.txt"}, true},
        {{"bad.txt"}, false},              // failed its check
        {{"old.txt"}, false},              // "No" to replacing an older copy
        {{"good.txt", "old.txt"}, false},  // the shell would get both
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.selected);
        f->TempFolder = AppendBackslash(ScratchDir("main-drag-whole-" + std::to_string(run++)));
        test::WriteAll(f->TempFolder + "old.txt", "older");
        for (int i = 0; i < f->Entries->Count(); ++i) {
            const std::string n = f->Entries->GetEntry(i)->Name;
            f->ListView1->SetIsSelected(i, std::find(c.selected.begin(), c.selected.end(), n) != c.selected.end());
        }
        f->RichEdit1->Lines().Clear();
        f->DragFilesSrc1->ClearFiles();
        for (const std::string& n : c.selected) f->DragFilesSrc1->AddFile(f->TempFolder + n);
        // The drop source's decision once the button is let go over a
        // target that takes a copy.
        const HRESULT hr = f->DragFilesSrc1->QueryContinueDrag(FALSE, 0, DROPEFFECT_COPY);
        EXPECT_EQ(hr, c.dropped ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL) << label;
        for (const std::string& n : c.selected) {
            const bool whole = n == "good.txt";
            EXPECT_EQ(HasLine(f->TempFolder + n + " was not dropped"), !whole && !c.dropped) << label << " " << n;
        }
        EXPECT_EQ(ReadAll(f->TempFolder + "old.txt"), "older") << label;
    }
}

}  // namespace
}  // namespace bramble
