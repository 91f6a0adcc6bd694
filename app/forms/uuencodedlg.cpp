/*
 * Collects what the UU/XX encoder needs: the file to read, the file to write, the method, a size
 * limit per output file and whether to write the decode table. Once per showing it fills both
 * names from the main window's open archive, with the output beside it under an .ENC extension. OK
 * is enabled only while the read name is non-empty. On OK it checks the size text, refuses
 * identical paths, passes every setting to Encoder when one is set and closes with mrOk.
 */
#include "app/forms/uuencodedlg.h"

#include <cctype>

#include "app/forms/main.h"
#include "engine/core/helpers.h"
#include "engine/writers/uuencode.h"
#include "ui/dialogs.h"
#include "ui/selectdir.h"

namespace bramble {

TfrmUUEncode* frmUUEncode = nullptr;

namespace {

const char* const kSameFile = "Error: infile and outfile are the same";

// Resolves P against the current directory and turns forward slashes into backslashes so both
// spellings compare equal. When the call fails or the result does not fit the buffer, P itself is
// used with only its slashes changed.
std::string FullPath(const std::string& P) {
    char buf[MAX_PATH * 4];
    DWORD n = GetFullPathNameA(P.c_str(), sizeof buf, buf, nullptr);
    std::string out = (n > 0 && n < sizeof buf) ? std::string(buf, n) : P;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

}  // namespace

// Spaces at either end are ignored, and blank text means 0 (one file). Only decimal digits pass,
// e.g. " 512 " gives 512, while "-1" and "1.5" fail and leave KBytes as it was.
bool ParseKBytesPerVolume(const std::string& Text, int& KBytes) {
    size_t b = 0, e = Text.size();
    while (b < e && Text[b] == ' ') ++b;
    while (e > b && Text[e - 1] == ' ') --e;
    if (b == e) {
        KBytes = 0;
        return true;
    }
    long long v = 0;
    for (size_t i = b; i < e; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(Text[i]))) return false;
        v = v * 10 + (Text[i] - '0');
        // Checking after every digit rejects a long digit string before v can grow past the limit.
        if (v > kMaxKBytesPerVolume) return false;
    }
    KBytes = static_cast<int>(v);
    return true;
}

// An empty name never matches, so an unfilled field never counts as the same file; otherwise both
// full paths are compared without regard to case in the system locale.
bool SameFilePath(const std::string& A, const std::string& B) {
    if (A.empty() || B.empty()) return false;
    const std::string a = FullPath(A), b = FullPath(B);
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

TfrmUUEncode::TfrmUUEncode(TComponent* AOwner) : TForm(AOwner) {
    SetDialogFrame(*this, "frmUUEncode", "UUEncode / XXEncode", poDesigned, 420, 194);
    SetShowHint(true);

    auto label = [this](const std::string& name, const std::string& caption, int x, int y, int w) {
        return NewControl<TLabel>(this, this, name, caption, x, y, w, 16);
    };
    auto edit = [this](const std::string& name, int x, int y, int w) {
        return NewControl<TEdit>(this, this, name, x, y, w, 21);
    };
    auto button = [this](const std::string& name, const std::string& caption, int x, int y, int w, int h) {
        return NewControl<TButton>(this, this, name, caption, x, y, w, h);
    };

    Label1 = label("Label1", "&Read File:", 12, 16, 80);
    Edit1 = edit("Edit1", 96, 12, 280);
    Edit1->SetHint("Wildcards ok...");
    BitBtn1 = button("BitBtn1", "...", 382, 12, 26, 21);
    BitBtn1->SetHint("Select file to encode...");
    Label2 = label("Label2", "&Write File:", 12, 46, 80);
    Edit2 = edit("Edit2", 96, 42, 280);
    Edit2->SetHint("Wildcards ok...");
    btnSelectDir = button("btnSelectDir", "...", 382, 42, 26, 21);
    btnSelectDir->SetHint("Change directory...");
    Label1->SetFocusControl(Edit1);
    Label2->SetFocusControl(Edit2);

    RadioGroup1 = NewControl<TRadioGroup>(this, this, "RadioGroup1", "Encode Method", 12, 76, 180, 66);
    RadioGroup1->Items().Add("UUencode");
    RadioGroup1->Items().Add("XXencode");
    RadioGroup1->SetItemIndex(0);

    Label3 = label("Label3", "&Max kbytes per file:", 208, 84, 110);
    Edit3 = edit("Edit3", 322, 80, 86);
    Edit3->SetText("0");
    Label3->SetFocusControl(Edit3);
    CheckBox1 = NewControl<TCheckBox>(this, this, "CheckBox1", "Write Decode Table To File", 208, 116, 200, 17);

    BttnOk = button("BttnOk", "Ok", 168, 156, 75, 25);
    BttnOk->SetDefault(true);
    BttnOk->SetEnabled(false);
    BttnCancel = button("BttnCancel", "Cancel", 251, 156, 75, 25);
    BttnCancel->SetCancel(true);
    BttnCancel->SetModalResult(mrCancel);
    BttnHelp = button("BttnHelp", "Help", 334, 156, 75, 25);
    SetHelpContext(405);

    int order = 0;
    // Tab order follows this list, from Edit1 at 0 to BttnHelp at 9.
    for (TWinControl* c : std::initializer_list<TWinControl*>{Edit1, BitBtn1, Edit2, btnSelectDir, RadioGroup1, Edit3,
                                                              CheckBox1, BttnOk, BttnCancel, BttnHelp})
        c->SetTabOrder(order++);

    Edit1->OnChange = [this](TObject* s) { Edit1Change(s); };
    // Both edits share one handler, and it looks only at Edit1.
    Edit2->OnChange = [this](TObject* s) { Edit1Change(s); };
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    btnSelectDir->OnClick = [this](TObject* s) { btnSelectDirClick(s); };
    BttnOk->OnClick = [this](TObject* s) { btnOKClick(s); };
    BttnHelp->OnClick = [this](TObject* s) { BttnHelpClick(s); };
    // Each showing arms a single refill, which the next activation consumes.
    OnShow = [this](TObject*) { refillNames_ = true; };
    OnActivate = [this](TObject* s) { FormActivate(s); };
    // The folder form may make the folder the user types, after asking.
    ChooseFolder = [](const std::string& Start, std::string& Folder) {
        Folder = Start;
        return SelectDirectory(Folder, TSelectDirOpts{sdAllowCreate, sdPerformCreate, sdPrompt}, 0);
    };
    SetActiveControl(Edit1);
}

void TfrmUUEncode::FormActivate(TObject*) {
    // The names come from the open archive once per showing: coming back
    // from an error box or another program keeps what the user typed.
    const bool refill = refillNames_;
    refillNames_ = false;
    // Only a named archive of a recognized type fills the fields; otherwise the typed names stay.
    if (refill && frmMain && frmMain->Dovex1 && !frmMain->Dovex1->ArchiveFile().empty() &&
        IsValidArcType(frmMain->Dovex1->ArcType())) {
        Edit1->SetText(frmMain->Dovex1->ArchiveFile());
        Edit2->SetText(ChangeFileExt(frmMain->Dovex1->ArchiveFile(), ".ENC"));
    }
    // Called without a sender to bring OK in line with Edit1 whether or not the names were
    // refilled.
    Edit1Change(nullptr);
}

void TfrmUUEncode::Edit1Change(TObject*) { BttnOk->SetEnabled(!Edit1->Text().empty()); }

// Returns true when both names resolve to the same file, after telling the user and clearing both
// fields; false leaves them untouched.
bool TfrmUUEncode::RefuseSameFile() {
    if (!SameFilePath(Edit1->Text(), Edit2->Text())) return false;
    ShowMessage(kSameFile);
    Edit1->SetText("");
    Edit2->SetText("");
    return true;
}

void TfrmUUEncode::BitBtn1Click(TObject*) {
    TOpenDialog* dlg = frmMain ? frmMain->OpenDialog1 : nullptr;
    if (!dlg) return;
    // The dialog belongs to the main window, so its title is restored whether or not a file is
    // picked.
    const std::string oldTitle = dlg->Title();
    dlg->SetFileName(Edit1->Text());
    dlg->SetTitle("Select file to encode...");
    const bool ok = dlg->Execute();
    dlg->SetTitle(oldTitle);
    if (!ok) return;
    Edit1->SetText(dlg->FileName());
    // Picking also resets the output to the same path with .ENC; picking "a.ENC" makes both equal,
    // so both fields are cleared.
    Edit2->SetText(ChangeFileExt(dlg->FileName(), ".ENC"));
    RefuseSameFile();
}

void TfrmUUEncode::btnSelectDirClick(TObject*) {
    const std::string in = Edit1->Text();
    if (!in.empty()) {
        const std::string dir = ExtractFilePath(in);
        // The current directory moves to the input's folder only when that folder exists, so the
        // picker starts there.
        DWORD a = dir.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(dir.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) SetCurrentDirectoryA(dir.c_str());
    }
    std::string folder;
    // A missing callback, a cancelled pick or an empty choice leaves the names and the encoder
    // unchanged.
    if (!ChooseFolder || !ChooseFolder(os::CurrentDir(), folder) || folder.empty()) return;
    if (Encoder) Encoder->SetDefaultDir(folder);
    SetCurrentDirectoryA(folder.c_str());
    // Without a file to encode there is no name to put in that folder yet.
    if (ExtractFileName(in).empty()) return;
    // For example folder C:\out and input D:\a\b.zip give C:\out\b.ENC.
    if (folder.back() != '\\') folder += '\\';
    Edit2->SetText(folder + ChangeFileExt(ExtractFileName(in), ".ENC"));
}

void TfrmUUEncode::btnOKClick(TObject*) {
    int kbytes = 0;
    // A bad limit keeps the dialog open with focus on the field, and nothing reaches the encoder.
    if (!ParseKBytesPerVolume(Edit3->Text(), kbytes)) {
        ShowMessage("Max kbytes per file: enter a whole number from 0 to " + std::to_string(kMaxKBytesPerVolume) +
                    " (0 writes one file).");
        if (Edit3->CanFocus()) Edit3->SetFocus();
        return;
    }
    // Encoding into the file it reads would destroy it, whether the names
    // were typed, browsed or came from an archive already named *.ENC.
    if (RefuseSameFile()) return;
    if (Encoder) {
        Encoder->SetArchiveFile(Edit1->Text());
        Encoder->SetOutFilename(Edit2->Text());
        Encoder->SetKBytesPerVolume(kbytes);
        Encoder->SetWriteTableToFile(CheckBox1->Checked());
    }
    Screen->SetCursor(crHourGlass);
    if (Encoder) Encoder->SetCompressMethod(RadioGroup1->ItemIndex() == 1 ? cmXXEncode : cmUUEncode);
    refillNames_ = true;
    // The encoder already holds the typed names; re-arming and activating puts the open archive's
    // names back into the fields and updates OK.
    FormActivate(this);
    Screen->SetCursor(crDefault);
    // BttnOk has no modal result of its own, so only this line closes the dialog, and every early
    // return above keeps it open.
    SetModalResult(mrOk);
}

// The same help context as the form's own.
void TfrmUUEncode::BttnHelpClick(TObject*) {
    if (Application) Application->HelpContext(405);
}

}  // namespace bramble
