/*
 * Builds and runs the Add dialog, which fills in one archive writer's settings and its list of
 * files before an add. Prepare receives the main form, the new-or-existing mode, the archive name
 * and any dropped files, and then runs FormActivate itself. FormActivate picks the writer
 * (CompressComponent) from the main form's components by writer kind and copies the writer's
 * attributes, method, folder storing, switch and password into the controls. After that, each
 * control handler writes its own change straight back into that writer. Add and Add Tree append
 * lines to the writer's FileSpec, exclude the archive being written, and close with mrOk.
 */
#include "app/forms/addfiles.h"

#include "app/forms/addspec.h"
#include "app/forms/main.h"
#include "app/forms/options.h"
#include "app/widgets/filelist.h"
#include "app/widgets/pathcombo.h"
#include "engine/core/compbase.h"
#include "engine/core/helpers.h"
#include "engine/core/os.h"
#include "kits/controls/speedbutton.h"
#include "ui/dialogs.h"

namespace bramble {

TfrmAddFiles* frmAddFiles = nullptr;

// The shared dialog is created only on the first call, owned by Application, and its
// AfterConstruction step is run; later calls reuse it until the destructor clears the pointer.
void EnsureAddDialog() {
    if (frmAddFiles) return;
    frmAddFiles = new TfrmAddFiles(Application);
    frmAddFiles->AfterConstruction();
}

namespace {

// The speed buttons' pictures, drawn here: an arrow up out of a folder, a
// list of small rows, and a report with a header line.
enum class TGlyph { Up, List, Report };

// The whole 16x16 bitmap is first filled with clFuchsia, and each glyph is then drawn over it in
// black (the folder of the Up glyph gets its own fill colour).
void PaintAddGlyph(TBitmap& B, TGlyph Kind) {
    B.SetSize(16, 16);
    TCanvas& c = B.Canvas();
    c.Brush().SetColor(clFuchsia);
    c.FillRect(TRect{0, 0, 16, 16});
    c.Pen().SetColor(clBlack);
    c.Brush().SetColor(clBlack);
    switch (Kind) {
        case TGlyph::Up:
            // A folder with an arrow pointing up out of it.
            c.Brush().SetColor(static_cast<TColor>(0x00FFFF));
            c.Rectangle(1, 6, 12, 14);
            c.Brush().SetColor(clBlack);
            c.Polygon({Point(11, 1), Point(15, 5), Point(7, 5)});
            c.FillRect(TRect{10, 5, 12, 10});
            break;
        case TGlyph::List:
            // Two columns (x 1 and 9) by three rows (y 2, 7, 12): each entry is a 2x2 square and a
            // one-pixel bar starting three pixels further right; for x=1, y=2 that gives the
            // square (1,2)-(3,4) and the bar (4,3)-(8,4).
            for (int x : {1, 9})
                for (int y : {2, 7, 12}) {
                    c.FillRect(TRect{x, y, x + 2, y + 2});
                    c.FillRect(TRect{x + 3, y + 1, x + 7, y + 2});
                }
            break;
        case TGlyph::Report:
            // A header bar spans rows 1 and 2, and below it three rows at y 5, 9 and 13 each get a
            // 2x2 square and a bar from x 4 to 15.
            c.FillRect(TRect{1, 1, 15, 3});
            for (int y : {5, 9, 13}) {
                c.FillRect(TRect{1, y, 3, y + 2});
                c.FillRect(TRect{4, y + 1, 15, y + 2});
            }
            break;
    }
}

}  // namespace

TfrmAddFiles::TfrmAddFiles(TComponent* AOwner) : TForm(AOwner) {
    SetDialogFrame(*this, "frmAddFiles", "Add", poDesigned, 496, 382);
    SetShowHint(true);

    auto label = [this](const char* name, const std::string& text, int x, int y, int w) {
        return NewControl<TLabel>(this, this, name, text, x, y, w, 13);
    };
    auto button = [this](const char* name, const std::string& text, int y) {
        return NewControl<TButton>(this, this, name, text, 400, y, 88, 25);
    };
    auto speed = [this](const char* name, const std::string& hint, int x, TGlyph g) {
        auto* b = NewControl<TVqSpeedButton>(this, this, name, x, 7, 23, 22);
        b->SetHint(hint);
        TBitmap glyph;
        PaintAddGlyph(glyph, g);
        b->SetGlyph(&glyph);
        return b;
    };

    Label1 = label("Label1", "Add from:", 8, 11, 60);
    PathComboBox1 = NewControl<TPathComboBox>(this, this, "PathComboBox1", 72, 8, 230, 22);
    PathComboBox1->SetTabOrder(0);
    sbUpLevel = speed("sbUpLevel", "Up one level", 308, TGlyph::Up);
    sbListView = speed("sbListView", "List", 340, TGlyph::List);
    sbReportView = speed("sbReportView", "Details", 363, TGlyph::Report);
    // List and Details share group 1 with AllowAllUp off, so exactly one of the two stays down;
    // sbUpLevel is outside the group and only clicks.
    for (TVqSpeedButton* b : {sbListView, sbReportView}) {
        b->SetGroupIndex(1);
        b->SetAllowAllUp(false);
    }
    sbListView->SetDown(true);

    FileList1 = NewControl<TFileList>(this, this, "FileList1", 8, 36, 380, 210);
    FileList1->SetReadOnly(true);
    FileList1->SetMultiSelect(true);
    FileList1->SetViewStyle(vsList);
    FileList1->SetAcceptFiles(false);
    FileList1->SetFileTypes({ftAll});
    FileList1->SetDisplayParentDir(false);
    FileList1->SetMask("*.*");
    FileList1->SetViewColumns({fiName, fiSize, fiType, fiModified, fiAttributes});
    FileList1->SetTabOrder(1);

    Label2 = label("Label2", "File name:", 8, 259, 62);
    edtFileSpec = NewControl<TEdit>(this, this, "edtFileSpec", 72, 255, 316, 21);
    edtFileSpec->SetText("*.*");
    edtFileSpec->SetTabOrder(2);
    Label2->SetFocusControl(edtFileSpec);

    Label3 = label("Label3", "Compression:", 8, 289, 80);
    ComboBox1 = NewControl<TComboBox>(this, this, "ComboBox1", 90, 285, 104, 21);
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->SetDropDownCount(5);
    ComboBox1->SetTabOrder(3);
    Label3->SetFocusControl(ComboBox1);

    Label4 = label("Label4", "Folders:", 204, 289, 48);
    ComboBox2 = NewControl<TComboBox>(this, this, "ComboBox2", 252, 285, 136, 21);
    ComboBox2->SetStyle(csDropDownList);
    // The rows follow the order of TStoredDirNames: ComboBox2Change casts the row index straight
    // to that type, and InitializeNewCompressComponent sets the row from the writer's value.
    for (const char* s : {"None", "Absolute", "AbsoluteNoDrv", "Relative", "RelativeStoreStart"})
        ComboBox2->Items().Add(s);
    ComboBox2->SetTabOrder(4);
    Label4->SetFocusControl(ComboBox2);

    rgSwitch = NewControl<TRadioGroup>(this, this, "rgSwitch", "Ac&tion", 8, 314, 136, 60);
    // Row 0 is add and row 1 is move: rgSwitchClick maps row 1 to swMove and any other row to
    // swAdd.
    rgSwitch->Items().Add("Add File(s)");
    rgSwitch->Items().Add("Move Files(s)");
    rgSwitch->SetItemIndex(0);
    rgSwitch->SetTabOrder(5);

    GroupBox1 = NewControl<TGroupBox>(this, this, "GroupBox1", "A&ttribute (File type)", 152, 314, 236, 60);
    GroupBox1->SetTabOrder(6);
    auto box = [this](const char* name, const std::string& text, int x, int y, int w) {
        // The check boxes are children of GroupBox1, so their positions count from the group box's
        // corner.
        return NewControl<TCheckBox>(this, GroupBox1, name, text, x, y, w, 17);
    };
    ckbArchive = box("ckbArchive", "Archive", 8, 16, 70);
    ckbReadOnly = box("ckbReadOnly", "Read Only", 8, 36, 82);
    ckbHidden = box("ckbHidden", "Hidden", 94, 16, 62);
    ckbSysFile = box("ckbSysFile", "SysFile", 94, 36, 62);
    ckbVolumeID = box("ckbVolumeID", "VolumeID", 160, 16, 72);

    bttnAdd = button("bttnAdd", "&Add", 36);
    bttnAdd->SetDefault(true);
    bttnAdd->SetTabOrder(7);
    BttnCancel = button("BttnCancel", "Cancel", 66);
    BttnCancel->SetCancel(true);
    // Cancel closes with mrCancel without a handler; Add and Add Tree set mrOk only once their
    // lines were accepted.
    BttnCancel->SetModalResult(mrCancel);
    BttnCancel->SetTabOrder(8);
    BttnHelp = button("BttnHelp", "Help", 96);
    BttnHelp->SetTabOrder(9);
    btnAddDir = button("btnAddDir", "Add &Tree", 140);
    btnAddDir->SetHint("Add the folder with its sub-folders");
    btnAddDir->SetTabOrder(10);
    btnPassword = button("btnPassword", "&Password", 170);
    btnPassword->SetTabOrder(11);

    bttnAdd->OnClick = [this](TObject* s) { btnOKClick(s); };
    btnAddDir->OnClick = [this](TObject* s) { btnAddDirClick(s); };
    btnPassword->OnClick = [this](TObject* s) { btnPasswordClick(s); };
    BttnHelp->OnClick = [this](TObject* s) { BttnHelpClick(s); };
    rgSwitch->OnClick = [this](TObject* s) { rgSwitchClick(s); };
    ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
    ComboBox2->OnChange = [this](TObject* s) { ComboBox2Change(s); };
    ckbArchive->OnClick = [this](TObject* s) { ckbArchiveClick(s); };
    ckbReadOnly->OnClick = [this](TObject* s) { ckbReadOnlyClick(s); };
    ckbHidden->OnClick = [this](TObject* s) { ckbHiddenClick(s); };
    ckbSysFile->OnClick = [this](TObject* s) { ckbSysFileClick(s); };
    ckbVolumeID->OnClick = [this](TObject* s) { ckbVolumeIDClick(s); };
    edtFileSpec->OnEnter = [this](TObject* s) { edtFileSpecEnter(s); };
    PathComboBox1->OnChange = [this](TObject* s) { PathComboBox1Change(s); };
    sbUpLevel->OnClick = [this](TObject* s) { sbUpLevelClick(s); };
    sbListView->OnClick = [this](TObject* s) { sbListViewClick(s); };
    sbReportView->OnClick = [this](TObject* s) { sbReportViewClick(s); };
    FileList1->OnClick = [this](TObject* s) { FileList1Click(s); };
    FileList1->OnDblClick = [this](TObject* s) { FileList1DblClick(s); };
    FileList1->OnKeyPress = [this](TObject* s, char& k) { FileList1KeyPress(s, k); };
    // OnShow only marks a fresh showing; FormActivate consumes the flag, so a later reactivation
    // leaves the folder and the file-name box as the user left them.
    OnShow = [this](TObject*) { newShowing_ = true; };
    OnActivate = [this](TObject* s) { FormActivate(s); };
}

TfrmAddFiles::~TfrmAddFiles() {
    // The global is cleared only if it still points here, so the next EnsureAddDialog builds a new
    // dialog.
    if (frmAddFiles == this) frmAddFiles = nullptr;
}

std::string TfrmAddFiles::Folder() const { return PathComboBox1->Path(); }

// Returns null when no main form has been given; a kind that none of the cases names, including an
// unknown one, falls back to Zip1.
TCompBase* TfrmAddFiles::WriterOfKind(int Kind) const {
    if (!main_) return nullptr;
    switch (WriterKindOf(Kind)) {
        case wkBh: return main_->BlakHole1;
        case wkCab: return main_->MakeCAB1;
        case wkGZip: return main_->GZip1;
        case wkLha: return main_->Lha1;
        case wkTar: return main_->Tar1;
        default: return main_->Zip1;
    }
}

// Prepare runs FormActivate itself so that the writer is chosen before anything below touches
// CompressComponent; OnShow then raises the flag again, so the first real activation is fresh too.
void TfrmAddFiles::Prepare(TfrmMain& Main, bool NewArchive, const std::string& ArchiveName,
                           const std::vector<std::string>& Dropped) {
    main_ = &Main;
    newArchive_ = NewArchive;
    archiveName_ = ArchiveName;
    filesDropped_ = !Dropped.empty();
    // Dropped files are looked for in their own folder.
    if (filesDropped_) PathComboBox1->SetPath(ExtractFilePath(Dropped.front()));
    newShowing_ = true;
    FormActivate(this);
    if (!CompressComponent) return;
    // A new archive starts from nothing, whatever an earlier Add left.
    if (NewArchive) CompressComponent->FileSpec().clear();
    if (!filesDropped_) return;

    // The dropped files themselves: those of the shown folder by name
    // (selected in the list), the others by their full paths.
    const std::string path = Folder();
    std::vector<std::string> names;
    // Clearing the selection first leaves selected only the dropped files found below.
    for (int i = 0; i < FileList1->Items().Count(); ++i) FileList1->Items().Item(i)->SetSelected(false);
    for (const std::string& d : Dropped) {
        // The dropped file's folder is compared, ignoring case, with the shown folder plus a
        // backslash: with "C:\Docs" shown, "C:\Docs\a.txt" becomes "a.txt" and is selected, while
        // "D:\x\b.txt" keeps its full path.
        const bool here = SameText(ExtractFilePath(d), AppendBackslash(path));
        names.push_back(here ? ExtractFileName(d) : d);
        if (!here) continue;
        for (int i = 0; i < FileList1->Items().Count(); ++i) {
            TListItem* it = FileList1->Items().Item(i);
            const TFileItemInfo* info = TFileListView::ItemInfo(it);
            if (info && SameText(info->Name, ExtractFileName(d))) it->SetSelected(true);
        }
    }
    edtFileSpec->SetText(QuotedNames(names));
    SetActiveControl(FileList1);
    FileList1->Invalidate();
}

void TfrmAddFiles::FormActivate(TObject*) {
    if (!main_) return;
    TfrmMain& Main = *main_;
    // The folder and the file-name box are set up once per showing: coming
    // back from the password boxes or another window keeps what the user
    // picked there.
    const bool fresh = newShowing_;
    newShowing_ = false;
    // Where the files come from: the start folder the options ask for
    // ("System default" keeps the last one).
    if (fresh && !filesDropped_ && frmOptions) {
        // With both options set, StartLast runs second and wins; with neither set, the combo keeps
        // its path.
        if (frmOptions->Settings.StartOther) PathComboBox1->SetPath(frmOptions->Settings.StartupFolder);
        if (frmOptions->Settings.StartLast) PathComboBox1->SetPath(Main.LastOpenFolder);
    }
    // The attributes stay in the list, hidden: the dialog reads them.
    FileList1->SetColumnWidth(fiAttributes, 0);
    // An empty path is the drives folder: the list shows the drives, on
    // every activation as on the first.
    const std::string path = Folder();
    if (!SameText(path, FileList1->Directory()) || FileList1->Items().Count() == 0) FileList1->SetDirectory(path);

    // An existing archive that is open in Dovex1 decides the kind by its archive type; a new
    // archive, or none open, decides it from archiveName_ and Main.Tag.
    int kind = Main.Tag;
    if (!newArchive_ && Main.Dovex1 && !Main.Dovex1->ArchiveFile().empty())
        kind = WriterKindForArcType(Main.Dovex1->ArcType());
    else
        kind = WriterKindForName(archiveName_, Main.Tag);
    // DefineCompressorClick also writes the kind back into Main.Tag, which
    // InitializeNewCompressComponent reads for the password check.
    DefineCompressorClick(kind);
    if (!CompressComponent) return;
    // Recursion is off after every activation; only Add Tree turns it on.
    CompressComponent->SetRecurseDirs(false);
    // The edit text is selected whole, so the first keystroke replaces the "*.*".
    if (fresh && !filesDropped_) {
        edtFileSpec->SetText("*.*");
        SetActiveControl(edtFileSpec);
        edtFileSpecEnter(this);
    }
    FileList1->Invalidate();
}

void TfrmAddFiles::WndProc(TMessage& Message) {
    // Enter in the file list is the list's own key (it opens a folder or
    // adds the files picked): the default button must not take it first.
    if (Message.Msg == CM_DIALOGKEY && Message.WParam == VK_RETURN && ActiveControl() == FileList1) {
        // Returning without calling TForm::WndProc keeps the Enter key from the default button, so
        // it reaches FileList1KeyPress instead.
        Message.Result = 0;
        return;
    }
    TForm::WndProc(Message);
}

// The normalised kind is stored in the main form's Tag so that the next activation and the
// password check see the same writer.
void TfrmAddFiles::DefineCompressorClick(int Kind) {
    CompressComponent = WriterOfKind(Kind);
    if (main_) main_->Tag = WriterKindOf(Kind);
    if (CompressComponent) InitializeNewCompressComponent();
}

// Requires a non-null CompressComponent; the steps below only copy the writer's state into the
// controls, except where noted, and a few repair values the dialog cannot show.
void TfrmAddFiles::InitializeNewCompressComponent() {
    TCompBase* w = CompressComponent;
    SetSkipFilesState();
    SetCompressMethodState();
    // A folder-storing value past sdRelativeStoreStart has no row, so the combo is left with
    // nothing chosen (index -1).
    ComboBox2->SetItemIndex(w->StoredDirNames() <= sdRelativeStoreStart ? w->StoredDirNames() : -1);
    // A delete or read left in the writer is no answer to Add.
    if (w->Switch() > swMove) w->SetSwitch(swAdd);
    rgSwitch->SetItemIndex(w->Switch());
    // An empty or missing default folder is replaced by the process's current folder.
    if (w->DefaultDir().empty() || !os::DirectoryExists(w->DefaultDir())) w->SetDefaultDir(os::CurrentDir());
    // The button is enabled when the archive type of the recorded kind can be encrypted (zip when
    // there is no main form); disabling it also clears the writer's password, so a writer switched
    // to a type without encryption carries none.
    btnPassword->SetEnabled(CanEncryptArcType(ArcTypeOfWriterKind(main_ ? main_->Tag : wkZip)));
    // The caption says what the writer holds, set now or left from before.
    btnPassword->SetCaption(btnPassword->Enabled() && !w->Password().empty() ? "PROTECTED" : "&Password");
    if (!btnPassword->Enabled()) w->SetPassword("");
}

// Mirrors the writer's five attribute flags into the check boxes; each ck*Click handler writes its
// own flag back.
void TfrmAddFiles::SetSkipFilesState() {
    TdvxFileAttr& a = CompressComponent->FileAttribute();
    ckbArchive->SetChecked(a.ftArchive());
    ckbReadOnly->SetChecked(a.ftReadOnly());
    ckbHidden->SetChecked(a.ftHidden());
    ckbSysFile->SetChecked(a.ftSysFile());
    ckbVolumeID->SetChecked(a.ftVolumeID());
}

// Only the writer's allowed methods get rows, and the chosen row is the one the current method
// landed on: with allowed rows A, B, C and B current, the index is 1. A current method that is not
// allowed leaves -1, which ComboBox1Change ignores.
void TfrmAddFiles::SetCompressMethodState() {
    ComboBox1->Items().Clear();
    int selected = -1;
    for (TCompressMethod m : MethodRows(CompressComponent->AllowedMethods())) {
        if (m == CompressComponent->CompressMethod()) selected = ComboBox1->Items().Count();
        ComboBox1->Items().Add(MethodName(m));
    }
    ComboBox1->SetItemIndex(selected);
}

std::vector<TListItem*> TfrmAddFiles::SelectedItems() const {
    std::vector<TListItem*> out;
    for (int i = 0; i < FileList1->Items().Count(); ++i) {
        TListItem* it = FileList1->Items().Item(i);
        if (it->Selected()) out.push_back(it);
    }
    return out;
}

// The exclude list is replaced by exactly one entry: the open archive's file when adding to an
// existing archive, otherwise the new archive's name. An empty name adds nothing.
void TfrmAddFiles::ExcludeArchive() {
    // Only the archive of this run: what an earlier Add excluded is gone.
    CompressComponent->ExcludeSpec().clear();
    const std::string archive =
        !newArchive_ && main_ && main_->Dovex1 ? main_->Dovex1->ArchiveFile() : archiveName_;
    if (!archive.empty()) CompressComponent->ExcludeSpec().push_back(archive);
}

// All or nothing: if any name gives an empty spec line, or the box holds no names, nothing is
// appended and false is returned.
bool TfrmAddFiles::AddNames(const std::string& FolderPath) {
    std::vector<std::string> lines;
    for (const std::string& n : SplitFileNames(edtFileSpec->Text())) {
        // A folder picked among the files goes in by its own name, as the
        // files beside it do.
        const std::string line = FileSpecLine(FolderPath, n);
        if (line.empty()) return false;
        lines.push_back(line);
    }
    if (lines.empty()) return false;
    for (const std::string& l : lines) CompressComponent->FileSpec().push_back(l);
    return true;
}

// The order matters: the folder is remembered even if nothing gets added, an empty box leaves the
// dialog open, and a single typed folder name navigates instead of adding. In the drives list,
// names are passed with an empty folder.
void TfrmAddFiles::btnOKClick(TObject*) {
    if (!CompressComponent) return;
    CompressComponent->SetRecurseDirs(false);
    if (main_) main_->LastOpenFolder = Folder();
    if (SplitFileNames(edtFileSpec->Text()).empty()) return;
    if (OpenTypedFolder()) return;
    const std::string folder = FileList1->DriveList() ? std::string() : Folder();
    // A plain name in the drives list has no folder: the dialog stays.
    if (!AddNames(folder)) return;
    ExcludeArchive();
    SetModalResult(mrOk);
}

// Gives the full path only when exactly one item is selected and it is a folder rather than a
// drive; anything else gives an empty string.
std::string TfrmAddFiles::SelectedFolder() const {
    if (FileList1->DriveList()) return {};
    const std::vector<TListItem*> items = SelectedItems();
    if (items.size() != 1) return {};
    const TFileItemInfo* info = TFileListView::ItemInfo(items.front());
    return info && info->IsFolder() && !info->Drive ? info->FullPath() : std::string();
}

bool TfrmAddFiles::OpenTypedFolder() {
    // As in the system's file dialogs, Enter on a folder's name moves there
    // instead of adding what it holds.
    const std::string text = edtFileSpec->Text();
    // Quoted text is a list of names taken from clicks in the list, never a folder to open.
    if (text.find('"') != std::string::npos) return false;
    const std::vector<std::string> names = SplitFileNames(text);
    if (names.size() != 1 || names.front().find_first_of("*?") != std::string::npos) return false;
    const std::string dir = FileSpecLine(FileList1->DriveList() ? std::string() : Folder(), names.front());
    if (dir.empty() || !os::DirectoryExists(dir)) return false;
    // A trailing backslash is removed except from a drive root: "C:\" (3 characters) is kept,
    // while "C:\Docs\" becomes "C:\Docs".
    PathComboBox1->SetPath(dir.size() > 3 && dir.back() == '\\' ? dir.substr(0, dir.size() - 1) : dir);
    PathComboBox1Change(this);
    edtFileSpec->SetText("*.*");
    if (edtFileSpec->CanFocus()) edtFileSpec->SetFocus();
    edtFileSpecEnter(this);
    return true;
}

// Unlike Add, this bypasses AddNames and turns on recursion, sets the writer's default folder and
// the process's current folder to the shown folder.
void TfrmAddFiles::btnAddDirClick(TObject*) {
    if (!CompressComponent) return;
    const std::string folder = Folder();
    // The drives list is no tree: adding from the root of whatever drive
    // is current would take a whole disk. The dialog stays.
    if (folder.empty() || FileList1->DriveList()) return;
    CompressComponent->SetRecurseDirs(true);
    CompressComponent->SetDefaultDir(folder);
    os::SetCurrentDir(folder);
    // A folder picked in the list is the tree to add; without one, the
    // folder shown. The file-name box is the mask in every folder of the
    // tree, taken as typed.
    const std::string picked = SelectedFolder();
    // Example: with "C:\Docs" shown, no folder picked and "*.txt" in the box, the line is
    // "C:\Docs\*.txt".
    CompressComponent->FileSpec().push_back(AppendBackslash(picked.empty() ? folder : picked) + edtFileSpec->Text());
    ExcludeArchive();
    SetModalResult(mrOk);
}

void TfrmAddFiles::btnPasswordClick(TObject*) {
    if (!CompressComponent) return;
    // Asked again while the answer is empty; Cancel gives up.
    auto ask = [](const std::string& caption, const std::string& prompt, std::string& answer) {
        for (;;) {
            std::string v;
            if (!PasswordQuery(caption, prompt, v)) return false;
            if (!v.empty()) {
                answer = v;
                return true;
            }
        }
    };
    std::string first, second;
    // The second prompt appears only after a non-empty first answer; cancelling either prompt, or
    // a mismatch, clears any password the writer held and resets the caption.
    bool ok = ask("Security Encryption...", "Enter Password:", first) &&
              ask("Verify Password...", "Re-enter Password:", second);
    if (ok && first != second) {
        Application->MessageBox("Password verification failed.\r\rPlease retry...", Application->Title(),
                                MB_OK | MB_ICONINFORMATION);
        ok = false;
    }
    CompressComponent->SetPassword(ok ? first : std::string());
    btnPassword->SetCaption(ok ? "PROTECTED" : "&Password");
}

void TfrmAddFiles::rgSwitchClick(TObject*) {
    if (!CompressComponent) return;
    const int i = rgSwitch->ItemIndex();
    CompressComponent->SetSwitch(i == 1 ? swMove : swAdd);
}

void TfrmAddFiles::ComboBox1Change(TObject*) {
    if (!CompressComponent || ComboBox1->ItemIndex() < 0) return;
    // The shown name is mapped back to a method with MethodOfName, since rows hold only the
    // methods SetCompressMethodState allowed.
    CompressComponent->SetCompressMethod(MethodOfName(ComboBox1->Items()[ComboBox1->ItemIndex()]));
}

void TfrmAddFiles::ComboBox2Change(TObject*) {
    if (!CompressComponent || ComboBox2->ItemIndex() < 0) return;
    // The row index is cast straight to TStoredDirNames, which relies on the row order set in the
    // constructor.
    CompressComponent->SetStoredDirNames(static_cast<TStoredDirNames>(ComboBox2->ItemIndex()));
}

void TfrmAddFiles::ckbArchiveClick(TObject*) {
    if (CompressComponent) CompressComponent->FileAttribute().SetftArchive(ckbArchive->Checked());
}

void TfrmAddFiles::ckbReadOnlyClick(TObject*) {
    if (CompressComponent) CompressComponent->FileAttribute().SetftReadOnly(ckbReadOnly->Checked());
}

void TfrmAddFiles::ckbHiddenClick(TObject*) {
    if (CompressComponent) CompressComponent->FileAttribute().SetftHidden(ckbHidden->Checked());
}

void TfrmAddFiles::ckbSysFileClick(TObject*) {
    if (CompressComponent) CompressComponent->FileAttribute().SetftSysFile(ckbSysFile->Checked());
}

void TfrmAddFiles::ckbVolumeIDClick(TObject*) {
    if (CompressComponent) CompressComponent->FileAttribute().SetftVolumeID(ckbVolumeID->Checked());
}

void TfrmAddFiles::edtFileSpecEnter(TObject*) {
    edtFileSpec->SetSelStart(0);
    edtFileSpec->SetSelLength(static_cast<int>(edtFileSpec->Text().size()));
}

void TfrmAddFiles::PathComboBox1Change(TObject*) {
    // Row 0 is the top of the combo's path rows, so there is no level above it; the list is
    // reloaded only when its folder actually differs.
    sbUpLevel->SetEnabled(PathComboBox1->ItemIndex() != 0);
    if (!SameText(FileList1->Directory(), Folder())) FileList1->SetDirectory(Folder());
}

void TfrmAddFiles::sbUpLevelClick(TObject*) {
    const int row = PathComboBox1->ItemIndex();
    // A row below 1 whose path is longer than a drive root moves to the row above; row 1 moves to
    // row 0; anything else (row 0, or a root such as "C:\" further down) goes to the empty path,
    // the drives list.
    if (row > 1 && PathComboBox1->Items()[row].size() > 3) {
        PathComboBox1->SetPath(PathComboBox1->Items()[row - 1]);
    } else if (row == 1) {
        PathComboBox1->SetPath(PathComboBox1->Items()[0]);
    } else {
        PathComboBox1->SetPath("");
    }
    PathComboBox1Change(this);
}

void TfrmAddFiles::sbListViewClick(TObject*) {
    // Set down explicitly so that the button state matches even when the click comes from code.
    sbListView->SetDown(true);
    FileList1->SetViewStyle(vsList);
}

void TfrmAddFiles::sbReportViewClick(TObject*) {
    sbReportView->SetDown(true);
    FileList1->SetViewStyle(vsReport);
}

void TfrmAddFiles::FileList1Click(TObject*) {
    const std::vector<TListItem*> items = SelectedItems();
    if (items.empty()) return;
    // Names are the entries' own, never the shell's display names (which
    // may hide the extension).
    auto name = [](TListItem* it) {
        const TFileItemInfo* info = TFileListView::ItemInfo(it);
        return info ? info->Name : it->Caption();
    };
    // Several selected items go in as quoted names, folders included; a single folder leaves the
    // box alone, and a single file goes in by its bare name.
    if (items.size() > 1) {
        std::vector<std::string> names;
        for (TListItem* it : items) names.push_back(name(it));
        edtFileSpec->SetText(QuotedNames(names));
        return;
    }
    const TFileItemInfo* info = TFileListView::ItemInfo(items.front());
    if (info && info->IsFolder()) return;
    edtFileSpec->SetText(name(items.front()));
}

void TfrmAddFiles::EnterItem(TListItem* Item) {
    const TFileItemInfo* info = TFileListView::ItemInfo(Item);
    if (!info) return;
    // A drive of the drives list goes by the letter kept with it, never by
    // its display name.
    if (info->Drive) {
        PathComboBox1->SetPath(std::string(1, info->Drive) + ":\\");
    } else if (!Folder().empty()) {
        PathComboBox1->SetPath(info->FullPath());
    }
    PathComboBox1Change(this);
}

void TfrmAddFiles::FileList1DblClick(TObject*) {
    TListItem* it = FileList1->Selected();
    const TFileItemInfo* info = it ? TFileListView::ItemInfo(it) : nullptr;
    // A folder is entered; a file, or no selection at all, acts as Add with what the box holds.
    if (info && info->IsFolder())
        EnterItem(it);
    else
        btnOKClick(this);
}

void TfrmAddFiles::FileList1KeyPress(TObject*, char& Key) {
    // Key 13 is Enter; clearing Key consumes it, while Enter with nothing selected is left
    // untouched.
    if (Key != 13) return;
    TListItem* it = FileList1->Selected();
    if (!it) return;
    Key = 0;
    const TFileItemInfo* info = TFileListView::ItemInfo(it);
    if (info && info->IsFolder()) {
        EnterItem(it);
        return;
    }
    // Picked with the keys, the files are not in the file-name box yet.
    FileList1Click(this);
    btnOKClick(this);
}

void TfrmAddFiles::BttnHelpClick(TObject*) { Application->HelpContext(435); }

}  // namespace bramble
