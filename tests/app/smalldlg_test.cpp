// The small dialogs (Properties, UUEncode, About with its link), the
// recent-files list under the File menu and the status bar that holds the
// progress bar: what a user sees and what survives a restart.
#include "app/forms/about.h"
#include "app/forms/overwrite.h"
#include "app/forms/properties.h"
#include "app/forms/uuencodedlg.h"
#include "app/widgets/linklabel.h"
#include "app/widgets/mrulist.h"
#include "app/widgets/statusbar.h"
#include "engine/core/helpers.h"
#include "engine/writers/uuencode.h"
#include "main_window.h"

namespace bramble {
namespace {

// The shell calls the program would have made.
struct ShellCalls {
    // One recorded shell call, with the arguments in the order the hook receives them.
    struct Call {
        std::string verb, file, params, folder;
        int show;
    };
    std::vector<Call> calls;
    // The hook that was in place before the test is taken here so the destructor can put it back;
    // otherwise later tests would keep pushing into a destroyed object's vector.
    TShellExecuteFn saved = ShellExecuteHook;
    ShellCalls() {
        // The lambda captures this, so a ShellCalls must outlive every shell call made while it is
        // installed; declaring it at the top of a test body does that.
        ShellExecuteHook = [this](HWND, const std::string& v, const std::string& f, const std::string& p,
                                  const std::string& d, int s) { calls.push_back({v, f, p, d, s}); };
    }
    ~ShellCalls() { ShellExecuteHook = saved; }
};

// The captions of a menu's items from First on.
std::vector<std::string> Captions(TMenuItem* Menu, int First = 0) {
    // Collects from First to the end of the menu, so separators and fixed commands after the
    // recent entries are included; a First at or past Count gives an empty list.
    std::vector<std::string> out;
    for (int i = First; i < Menu->Count(); ++i) out.push_back(Menu->Items(i)->Caption());
    return out;
}

// Dialogs exist from start-up in the program; here each test makes them.
class SmallDialogs : public MainWindow {
protected:
    // Frees each dialog a test made and nulls the globals before MainWindow::TearDown runs, so the
    // next test starts with none; the null check skips dialogs the test never made.
    void TearDown() override {
        for (TCustomForm* d : {static_cast<TCustomForm*>(frmProperties), static_cast<TCustomForm*>(frmUUEncode),
                               static_cast<TCustomForm*>(frmAbout)})
            if (d) TCustomForm::Free(d);
        frmProperties = nullptr;
        frmUUEncode = nullptr;
        frmAbout = nullptr;
        MainWindow::TearDown();
    }
    // The new form is stored in the global the program itself uses, so commands reached through
    // the main window find it; AfterConstruction is called explicitly after new.
    template <typename T>
    T* MakeDialog(T*& Ref) {
        Ref = new T(nullptr);
        Ref->AfterConstruction();
        return Ref;
    }
};

// Dates come out as month-day-two-digit-year and times as 24-hour hours:minutes; seconds are
// dropped, not rounded, so 00:00:59 gives "00:00" and the year 2000 gives "00".
TEST(SmallDialogFormats, PropertiesDateAndTime) {
    struct Case {
        TDateTime when;
        const char *date, *time;
    } cases[] = {
        {EncodeDateTime(1999, 2, 3, 14, 5, 0), "02-03-99", "14:05"},
        {EncodeDateTime(2000, 12, 31, 0, 0, 59), "12-31-00", "00:00"},
        {EncodeDateTime(1980, 1, 1, 23, 59, 0), "01-01-80", "23:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertiesDate(c.when), c.date);
        EXPECT_EQ(PropertiesTime(c.when), c.time);
    }
}

// The ampersand in the name must appear as typed; the unpacked size 5000000000 is beyond 32 bits
// and must print in full; the ratio gets a percent sign; the CRC 0x0BADF00D prints as uppercase
// hex with no leading zero, "BADF00D".
TEST_F(SmallDialogs, PropertiesShowsTheSelectedEntryAndNothingForAMissingOne) {
    AnswerAll modals;
    TfrmMain* f = Make();
    TfrmProperties* p = MakeDialog(frmProperties);
    TEntryInfo info;
    info.FileName = "docs\\a&b.txt";
    info.DateTime = EncodeDateTime(1999, 2, 3, 14, 5, 0);
    info.PackedSize = 1234;
    info.UnpackedSize = 5000000000LL;
    info.Ratio = 75;
    info.CRC = 0x0BADF00D;
    info.MethodName = "Deflated";
    info.MethodCode = 8;
    p->ShowInfo("C:\\x.zip", info);
    const std::vector<std::string> want = {"C:\\x.zip", "docs\\a&b.txt", "02-03-99", "14:05", "1234",
                                           "5000000000", "75%", "BADF00D", "Deflated", "8"};
    // The ten value labels in display order, matched one to one with want; the streamed index
    // names the label that failed.
    TLabel* values[] = {p->Label11, p->Label12, p->Label13, p->Label14, p->Label15,
                        p->Label16, p->Label17, p->Label18, p->Label19, p->Label20};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(values[i]->Caption(), want[static_cast<size_t>(i)]) << i;
    // Rows 8 and 9, the method name and the method code, carry the same caption.
    EXPECT_EQ(p->Captions[8]->Caption(), "CompressionMethod:");
    EXPECT_EQ(p->Captions[9]->Caption(), "CompressionMethod:");

    // A real entry by folder and name; then one the archive does not hold,
    // and none at all: the earlier values must not stay.
    const std::string archive = CopyInto(ScratchDir("props"), "plain.zip");
    f->OpenArchive(archive);
    // The opened archive's entries are searched by name; the ASSERT stops the test if the fixture
    // holds no nested.txt.
    const TShellItem* nested = nullptr;
    for (int i = 0; i < f->Entries->Count(); ++i)
        if (f->Entries->GetEntry(i)->Name == "nested.txt") nested = f->Entries->GetEntry(i);
    ASSERT_TRUE(nested);
    // ShowEntry finds the entry through the archive component by its stored name, folder included;
    // the archive's path also goes into Label11's hint.
    p->ShowEntry(*f->Dovex1, nested->StoredName());
    EXPECT_EQ(p->Label11->Hint(), archive);
    EXPECT_EQ(p->Label12->Caption(), nested->StoredName());
    // The unpacked-size label must match the shell item's own Size text.
    EXPECT_EQ(p->Label16->Caption(), nested->Size);
    EXPECT_EQ(p->Label13->Caption() + " " + p->Label14->Caption(),
              PropertiesDate(nested->DateValue) + " " + PropertiesTime(nested->DateValue));
    // Both a name the archive lacks and an empty name must blank all ten labels rather than leave
    // nested.txt's values from the call above.
    for (const std::string& name : {std::string("sub\\missing.txt"), std::string()}) {
        p->ShowEntry(*f->Dovex1, name);
        for (TLabel* v : values) EXPECT_EQ(v->Caption(), "") << name;
    }

    // The list's popup command shows the dialog.
    f->ListView1->SetIsSelected(0, true);
    Choose(f->Properties1);
    EXPECT_TRUE(modals.AskedAbout("form: Properties"));
    // With btnClose as both default and cancel button, Enter and Escape each close the dialog.
    EXPECT_TRUE(p->btnClose->Default());
    EXPECT_TRUE(p->btnClose->Cancel());
}

// Empty text counts as zero and surrounding spaces are allowed; a sign, a decimal point or letters
// are refused, as is anything over 134217727, so 134217728 fails.
TEST(SmallDialogFormats, PartSizeIsDigitsWithinRange) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"", true, 0},         {"0", true, 0},          {" 12 ", true, 12},
                 {"abc", false, 0},     {"-1", false, 0},        {"1.5", false, 0},
                 {"99999999999", false, 0}, {"134217727", true, 134217727}, {"134217728", false, 0}};
    for (const Case& c : cases) {
        // v starts at -7 so an accepted case that never writes v fails instead of passing on a
        // zero.
        int v = -7;
        EXPECT_EQ(ParseKBytesPerVolume(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST_F(SmallDialogs, UUEncodeFillsFromTheArchiveRefusesOneFileForBothAndSetsTheEncoder) {
    AnswerAll modals;
    TfrmMain* f = Make();
    TfrmUUEncode* u = MakeDialog(frmUUEncode);
    // The dialog writes its settings into the main window's UUEncode1 component.
    u->Encoder = f->UUEncode1;
    // Before any archive is open, Ok is disabled, the part size reads "0" and the first radio item
    // is chosen.
    EXPECT_EQ(u->Caption(), "UUEncode / XXEncode");
    EXPECT_FALSE(u->BttnOk->Enabled());
    EXPECT_EQ(u->Edit3->Text(), "0");
    EXPECT_EQ(u->RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(u->Edit1->Hint(), "Wildcards ok...");

    const std::string dir = ScratchDir("uuenc");
    const std::string archive = CopyInto(dir, "plain.zip");
    f->OpenArchive(archive);
    // Called directly, activation fills the input with the open archive and the output with the
    // same folder and base name plus ".ENC": plain.zip gives plain.ENC.
    u->FormActivate(nullptr);
    EXPECT_EQ(u->Edit1->Text(), archive);
    EXPECT_EQ(u->Edit2->Text(), Join(dir, "plain.ENC"));
    EXPECT_TRUE(u->BttnOk->Enabled());

    // Typed or differently written, one file for both is refused on Ok.
    for (const std::string& out : {archive, UpperCase(archive), Join(dir, ".\\plain.zip")}) {
        SCOPED_TRACE(out);
        modals.Asked.clear();
        u->Edit1->SetText(archive);
        u->Edit2->SetText(out);
        // ModalResult is reset on each pass so a result left by an earlier Ok cannot make the
        // check pass.
        u->SetModalResult(mrNone);
        u->btnOKClick(nullptr);
        EXPECT_TRUE(modals.AskedAbout("Error: infile and outfile are the same"));
        // On refusal both names are cleared, Ok is disabled again and the dialog stays open.
        EXPECT_EQ(u->Edit1->Text(), "");
        EXPECT_EQ(u->Edit2->Text(), "");
        EXPECT_FALSE(u->BttnOk->Enabled());
        EXPECT_EQ(u->ModalResult(), mrNone);
    }

    // A part size that is not a number keeps the dialog open.
    u->Edit1->SetText(archive);
    u->Edit2->SetText(Join(dir, "out.xxe"));
    // Eleven digits are past the accepted range, so the part-size box appears and ModalResult
    // stays mrNone.
    u->Edit3->SetText("99999999999");
    modals.Asked.clear();
    u->btnOKClick(nullptr);
    EXPECT_TRUE(modals.AskedAbout("Max kbytes per file"));
    EXPECT_EQ(u->ModalResult(), mrNone);

    u->Edit3->SetText("64");
    // Radio item 1 selects cmXXEncode, and CheckBox1 becomes WriteTableToFile.
    u->RadioGroup1->SetItemIndex(1);
    u->CheckBox1->SetChecked(true);
    u->btnOKClick(nullptr);
    EXPECT_EQ(u->ModalResult(), mrOk);
    EXPECT_EQ(f->UUEncode1->ArchiveFile(), archive);
    EXPECT_EQ(f->UUEncode1->OutFilename(), Join(dir, "out.xxe"));
    EXPECT_EQ(f->UUEncode1->KBytesPerVolume(), 64);
    EXPECT_TRUE(f->UUEncode1->WriteTableToFile());
    EXPECT_EQ(f->UUEncode1->CompressMethod(), cmXXEncode);
    // Activation ran again: the fields show the open archive.
    EXPECT_EQ(u->Edit2->Text(), Join(dir, "plain.ENC"));
    // The dialog alone only sets the encoder: the File command runs it.
    EXPECT_FALSE(os::FileExists(Join(dir, "out.xxe")));

    // The folder button puts a name in the folder only when there is one.
    u->ChooseFolder = [&](const std::string&, std::string& folder) {
        folder = dir;
        return true;
    };
    // With no source name there is nothing to put in the chosen folder, so Edit2 keeps "keep".
    u->Edit1->SetText("");
    u->Edit2->SetText("keep");
    u->btnSelectDirClick(nullptr);
    EXPECT_EQ(u->Edit2->Text(), "keep");
    u->Edit1->SetText(archive);
    // With a source, Edit2 becomes the chosen folder joined with the source's base name and
    // ".ENC".
    u->btnSelectDirClick(nullptr);
    EXPECT_EQ(u->Edit2->Text(), Join(dir, "plain.ENC"));

    // Ctrl+U opens it although its menu item is hidden.
    modals.Asked.clear();
    // IsShortCut returns true when the key was handled.
    EXPECT_TRUE(f->IsShortCut('U', {ssCtrl}));
    EXPECT_TRUE(modals.AskedAbout("form: UUEncode / XXEncode"));
}

// Ok writes the text; a failure is said as every run says it, a line in
// Messages and a box in the message's own words (the source is no archive).
TEST_F(SmallDialogs, UUEncodeOkWritesTheFileAndSaysWhatFailed) {
    AnswerAll modals;
    TfrmMain* f = Make();
    MakeDialog(frmUUEncode);
    const std::string dir = ScratchDir("uuenc-run");
    const std::string src = Join(dir, "abc.txt");
    test::WriteAll(src, "abc");
    struct Case {
        const char* what;
        std::string in, out;
        int method;          // the radio group's item
        const char* before;  // what the output held, or none
        int answer;          // to the overwrite question
        bool dontAsk;
        const char* want;  // a line the output holds after, or none: it is as it was
        int error;         // the id said, or 0
    } cases[] = {
        {"xx", src, Join(dir, "abc.xxe"), 1, nullptr, 0, false, "1MK7X", 0},
        {"uu", src, Join(dir, "abc.uue"), 0, nullptr, 0, false, "#86)C", 0},
        {"no, don't ask again", src, Join(dir, "o.uue"), 0, "old", mrNo, true, nullptr, 0},
        {"asked again: yes", src, Join(dir, "o.uue"), 0, nullptr, mrYes, false, "#86)C", 0},
        {"question cancelled", src, Join(dir, "c.uue"), 0, "old", mrCancel, false, nullptr, 25449},
        {"no source", Join(dir, "none.txt"), Join(dir, "none.uue"), 0, nullptr, 0, false, nullptr, 25235},
        {"no folder", src, Join(dir, "gone\\abc.uue"), 0, nullptr, 0, false, nullptr, 25235},
        {"no output name", src, "", 0, nullptr, 0, false, nullptr, 25243},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing the earlier content first is what makes the run reach the overwrite question.
        if (c.before) test::WriteAll(c.out, c.before);
        // Answers every modal the run raises: the UUEncode dialog is filled, its Ok is pressed and
        // whatever result Ok left is returned; the overwrite box gets the case's answer and tick;
        // anything else is cancelled.
        modals.Drive = [&](TCustomForm* form) {
            if (auto* u = dynamic_cast<TfrmUUEncode*>(form)) {
                u->Edit1->SetText(c.in);
                u->Edit2->SetText(c.out);
                u->RadioGroup1->SetItemIndex(c.method);
                u->SetModalResult(mrNone);
                u->btnOKClick(nullptr);
                return u->ModalResult();
            }
            if (auto* o = dynamic_cast<TfrmOverwrite*>(form)) {
                o->chkDontAsk->SetChecked(c.dontAsk);
                return c.answer;
            }
            return static_cast<int>(mrCancel);
        };
        modals.Asked.clear();
        // Counting the Messages lines first lets the check below look only at this run's lines.
        const size_t linesBefore = Lines().size();
        // The File command shows the dialog and, when it returns mrOk, runs the encoder.
        Choose(f->mnuUUEncode1);
        // The overwrite question must appear in exactly the cases with a nonzero answer, which are
        // those whose output already exists.
        EXPECT_EQ(modals.AskedAbout("form: Confirm file overwrite..."), c.answer != 0);
        if (c.want) {
            const std::string text = ReadAll(c.out);
            // The header must stand on its own CRLF-delimited line, and the case's body line must
            // appear between CRLFs; the body strings are compared as given.
            EXPECT_NE(text.find("\r\nbegin 644 abc.txt\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\r\n" + std::string(c.want) + "\r\n"), std::string::npos) << text;
        } else if (c.before) {
            EXPECT_EQ(ReadAll(c.out), c.before);
        } else if (!c.out.empty()) {
            EXPECT_FALSE(os::FileExists(c.out));
        }
        // The run's own lines: an error line, and only the one expected.
        std::vector<std::string> errors;
        const std::vector<std::string> lines = Lines();
        for (size_t i = linesBefore; i < lines.size(); ++i)
            if (lines[i].find("Error#: ") != std::string::npos) errors.push_back(lines[i]);
        if (c.error == 0) {
            // Google Test builds the streamed message only when the check fails, which is when
            // errors is non-empty, so front() is read only then.
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            EXPECT_FALSE(errors.empty());
            if (!errors.empty()) {
                EXPECT_NE(errors.front().find("Error#: " + std::to_string(c.error)), std::string::npos)
                    << errors.front();
            }
        }
        // The box spells the id as "Error# : " with a space before the colon, unlike the Messages
        // line; each spelling is matched as it stands.
        EXPECT_EQ(modals.AskedAbout("Error# : " + std::to_string(c.error)), c.error != 0);
        // A plain text source must not bring up the archive box.
        EXPECT_FALSE(modals.AskedAbout("Not a valid archive file"));
    }
}

// Activating the dialog again (back from a box or another program) must
// not throw away typed names; showing it again takes the archive's anew.
TEST_F(SmallDialogs, UUEncodeKeepsTypedNamesOnReactivationAndRefillsWhenShownAgain) {
    AnswerAll modals;
    TfrmMain* f = Make();
    TfrmUUEncode* u = MakeDialog(frmUUEncode);
    u->Encoder = f->UUEncode1;
    const std::string dir = ScratchDir("uuenc-typed");
    const std::string archive = CopyInto(dir, "plain.zip");
    f->OpenArchive(archive);
    int activations = 0;
    // The form's own handler is kept and wrapped, so every activation is counted and still runs
    // the original fill.
    TNotifyEvent activate = u->OnActivate;
    u->OnActivate = [&](TObject* s) {
        ++activations;
        activate(s);
    };
    // Focus moves to the main window and back with pumping between, so the activation messages are
    // delivered; PumpUntil waits further because the activation can arrive late.
    auto activateAgain = [&] {
        const int before = activations;
        SetActiveWindow(f->Handle());
        test::Pump(5);
        SetActiveWindow(u->Handle());
        test::Pump(5);
        // The activation may come back through the display.
        test::PumpUntil([&] { return activations > before; });
    };
    // At least one activation must have arrived before the filled fields are checked.
    u->Show();
    test::Pump(5);
    test::PumpUntil([&] { return activations >= 1; });
    ASSERT_GE(activations, 1);
    EXPECT_EQ(u->Edit1->Text(), archive);
    EXPECT_EQ(u->Edit2->Text(), Join(dir, "plain.ENC"));

    // Typed names must survive a second activation, so the fill happens only on the first
    // activation after Show.
    u->Edit1->SetText(Join(dir, "typed.bin"));
    u->Edit2->SetText(Join(dir, "typed.uue"));
    const int before = activations;
    activateAgain();
    ASSERT_GT(activations, before) << "the dialog was not activated again";
    EXPECT_EQ(u->Edit1->Text(), Join(dir, "typed.bin"));
    EXPECT_EQ(u->Edit2->Text(), Join(dir, "typed.uue"));
    EXPECT_TRUE(u->BttnOk->Enabled());

    // Hiding and showing counts as a new showing, so the fields go back to the archive and
    // plain.ENC and the typed names are lost.
    u->Hide();
    test::Pump(5);
    u->Show();
    test::Pump(5);
    EXPECT_EQ(u->Edit1->Text(), archive);
    EXPECT_EQ(u->Edit2->Text(), Join(dir, "plain.ENC"));
    u->Hide();
}

TEST_F(SmallDialogs, TheLinkOpensItsTargetAndTheShellOpensWithTheDefaultVerb) {
    AnswerAll modals;
    ShellCalls shell;
    TfrmMain* f = Make();
    TfrmAbout* a = MakeDialog(frmAbout);
    TLinkLabel* link = a->lblLink;
    // The default link colour, the underline and the hand cursor; the hand cursor must also be
    // registered with Screen.
    EXPECT_EQ(link->LinkColor(), static_cast<TColor>(0xFF0000));
    EXPECT_TRUE(link->Font().Style().contains(fsUnderline));
    EXPECT_EQ(link->Cursor(), crLinkHand);
    EXPECT_NE(Screen->Cursors(crLinkHand), nullptr);
    // Setting the link colour also sets the font colour, so the label draws in the new colour.
    link->SetLinkColor(static_cast<TColor>(0x0000FF));
    EXPECT_EQ(link->Font().Color(), static_cast<TColor>(0x0000FF));

    // The click goes through the hook, so no browser starts; one call with verb "open", the home
    // page and normal show state.
    link->Click();
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].verb, "open");
    EXPECT_EQ(shell.calls[0].file, kBrambleHomePage);
    EXPECT_EQ(shell.calls[0].show, SW_SHOWNORMAL);

    // ShellOpenFile passes an empty verb, meaning the file's default action, and hands the folder
    // and show value through unchanged.
    ShellOpenFile("C:\\t\\setup.exe", "", "C:\\t\\", 5);
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[1].verb, "");
    EXPECT_EQ(shell.calls[1].folder, "C:\\t\\");
    EXPECT_EQ(shell.calls[1].show, 5);

    Choose(f->About1);
    EXPECT_TRUE(modals.AskedAbout("form: About Bramble"));
    EXPECT_TRUE(a->bttnOk->Default());
}

// ---- the recent-files list ----------------------------------------------------------

// The list on its own is tested in mrulist_test.cpp.

TEST_F(MainWindow, RecentArchivesInTheFileMenuSurviveARestartAndOpenOnClick) {
    AnswerAll modals;
    const std::string dir = ScratchDir("mru-window");
    std::vector<std::string> archives;
    for (const char* n : {"one.zip", "two.zip", "three.zip", "four.zip", "five.zip"}) {
        archives.push_back(Join(dir, n));
        // FALSE lets CopyFileA overwrite, so a rerun finds fresh copies.
        CopyFileA(Join(FixturesDir(), "plain.zip").c_str(), archives.back().c_str(), FALSE);
    }
    TfrmMain* f = Make();
    // The File menu's item count with no recent archives listed.
    const int before = f->mnuFile->Count();
    for (const std::string& a : archives) f->OpenArchive(a);
    TMenuItem* file = f->mnuFile;
    // The recent block starts right after the UUEncode item.
    const int first = file->IndexOf(f->mnuUUEncode1) + 1;
    // Five archives were opened but four are kept, newest first, so archives[0] is gone. Each
    // caption is "&n " plus the path shortened by MinimizeName to a width of 130.
    std::vector<std::string> want = {"-", "&1 " + MinimizeName(archives[4], 130, MenuTextWidth),
                                     "&2 " + MinimizeName(archives[3], 130, MenuTextWidth),
                                     "&3 " + MinimizeName(archives[2], 130, MenuTextWidth),
                                     "&4 " + MinimizeName(archives[1], 130, MenuTextWidth),
                                     "-", "&Clear MRU List", "&Remove Obsolete", "-", "E&xit"};
    EXPECT_EQ(Captions(file, first), want);
    // Eight items are added: four entries, two commands and two separators; the last separator and
    // Exit were already in before.
    EXPECT_EQ(file->Count(), before + 8);

    // A click on an entry opens it; the menu is made again afterwards,
    // not inside the click.
    auto* third = dynamic_cast<TMRUMenuItem*>(file->Items(first + 3));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->FileName(), archives[2]);
    Choose(third);
    EXPECT_EQ(f->Dovex1->ArchiveFile(), archives[2]);
    // The pump lets the rebuild run after the click returns; only then do the captions change.
    test::Pump();
    // The opened archive moves to the front and becomes "&1".
    EXPECT_EQ(f->MRUFileList1->Items().front(), archives[2]);
    EXPECT_EQ(file->Items(first + 1)->Caption(), "&1 " + MinimizeName(archives[2], 130, MenuTextWidth));

    // A file that went away is said and leaves the list.
    DeleteFileA(archives[1].c_str());
    // After the rebuild the order is three, five, four, two, so first + 4 is archives[1], the file
    // just deleted.
    auto* gone = dynamic_cast<TMRUMenuItem*>(file->Items(first + 4));
    ASSERT_TRUE(gone);
    ASSERT_EQ(gone->FileName(), archives[1]);
    Choose(gone);
    test::Pump();
    EXPECT_TRUE(modals.AskedAbout(archives[1] + " does not exist anymore."));
    // Four entries minus the missing one leaves three.
    EXPECT_EQ(f->MRUFileList1->Items().size(), 3u);

    // Exit saves; the next start reads them back and drops what is gone.
    TCustomForm::Free(form_);
    form_ = nullptr;
    DeleteFileA(archives[3].c_str());
    f = Make();
    EXPECT_EQ(f->MRUFileList1->Items(), (std::vector<std::string>{archives[2], archives[4]}));
    EXPECT_EQ(f->mnuFile->Count(), before + 6);
}

// The dialogs as a user sees them, with four recent archives open.
TEST_F(SmallDialogs, Screens) {
    AnswerAll modals;
    const std::string dir = ScratchDir("screens");
    std::vector<std::string> archives;
    for (const char* n : {"reports 1998.zip", "R&D notes.zip", "backup.zip", "a very long archive name.zip"}) {
        archives.push_back(Join(dir, n));
        CopyFileA(Join(FixturesDir(), "plain.zip").c_str(), archives.back().c_str(), FALSE);
    }
    TfrmMain* f = Make();
    for (const std::string& a : archives) f->OpenArchive(a);
    f->ListView1->SetIsSelected(0, true);

    TfrmProperties* p = MakeDialog(frmProperties);
    PlaceDialog(p, f);
    p->Show();
    test::Pump(10);
    // Label11's hint holds the last opened archive, and its caption must still contain the file
    // name.
    EXPECT_EQ(p->Label11->Hint(), archives.back());
    EXPECT_NE(p->Label11->Caption().find("a very long archive name.zip"), std::string::npos);
    // Focus starts on btnClose.
    EXPECT_EQ(p->ActiveControl(), p->btnClose);
    test::SaveScreenshot(*p, "smalldlg-properties.bmp");
    p->Hide();

    TfrmUUEncode* u = MakeDialog(frmUUEncode);
    PlaceDialog(u, f);
    u->Show();
    test::Pump(10);
    EXPECT_EQ(u->Edit1->Text(), archives.back());
    // Checks the native window style, so Ok is drawn as the default push button and is not only
    // flagged as default in the form.
    EXPECT_EQ(GetWindowLongPtrA(u->BttnOk->Handle(), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    test::SaveScreenshot(*u, "smalldlg-uuencode.bmp");
    u->Hide();

    TfrmAbout* a = MakeDialog(frmAbout);
    PlaceDialog(a, f);
    a->Show();
    test::Pump(10);
    test::SaveScreenshot(*a, "smalldlg-about.bmp");
    a->Hide();
}

TEST_F(MainWindow, TheStatusBarHoldsTheProgressBarAndIndicator) {
    TfrmMain* f = Make();
    auto* bar = dynamic_cast<TFriendlyStatusBar*>(f->StatusBar1);
    ASSERT_TRUE(bar);
    // csAcceptsControls is what lets the progress bar and indicator be parented to the status bar.
    EXPECT_TRUE(bar->ControlStyle().contains(csAcceptsControls));
    EXPECT_EQ(bar->Panels().Count(), 3);
    EXPECT_EQ(f->ProgressBar1->Parent(), bar);
    EXPECT_EQ(f->pbxLed->Parent(), bar);
}

}  // namespace
}  // namespace bramble
