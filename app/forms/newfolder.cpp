/*
 * Asks for a new folder's name under a shown current folder and checks that the two make a full
 * path. The constructor builds the labels, edit box and three buttons in code and wires their
 * events. OK runs NewFolderPath on CurrentFolderLbl's caption and the typed name, and closes with
 * mrOk only when a path comes back. The global frmNewFolder holds a single instance:
 * EnsureExtractDialogs creates it on demand together with the extract form, and the destructor
 * clears it.
 */
#include "app/forms/newfolder.h"

#include "app/forms/extract.h"

namespace bramble {

TfrmNewFolder* frmNewFolder = nullptr;

// Trims spaces and tabs from both ends of Name, then builds the path. A blank name gives an empty
// string, which the caller treats as a refusal. A name with a colon is taken as already full and
// returned as it is. For example, Current "C:\Data" with Name " New " gives "C:\Data\New", and
// Current "C:\" gives "C:\New".
std::string NewFolderPath(const std::string& Current, const std::string& Name) {
    const size_t b = Name.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    // Because b was found, find_last_not_of also finds a character, so the length covers exactly
    // the trimmed span.
    const std::string name = Name.substr(b, Name.find_last_not_of(" \t") - b + 1);
    if (name.find(':') != std::string::npos) return name;
    // Under an empty or relative folder the result would depend on the
    // process's current folder.
    const bool full = (Current.size() >= 3 && Current[1] == ':' && Current[2] == '\\') ||
                      (Current.size() >= 2 && Current[0] == '\\' && Current[1] == '\\');
    if (!full) return {};
    // Current holds at least two characters here, because full required it, so back() is valid.
    if (Current.back() == '\\') return Current + name;
    return Current + "\\" + name;
}

TfrmNewFolder::TfrmNewFolder(TComponent* AOwner) : TForm(AOwner) {
    SetDialogFrame(*this, "frmNewFolder", "Create folder", poDesigned, 400, 142);

    auto label = [this](const char* name, const std::string& text, int x, int y, int w, int h) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(this);
        l->SetAutoSize(false);
        l->SetBounds(x, y, w, h);
        l->SetCaption(text);
        return l;
    };
    Label1 = label("Label1", "Current folder: ", 8, 10, 90, 13);
    CurrentFolderLbl = label("CurrentFolderLbl", "", 100, 10, 292, 13);
    // An "&" in a folder path is drawn as is rather than as an accelerator underline.
    CurrentFolderLbl->SetShowAccelChar(false);
    Label2 = label("Label2", "Name:", 8, 38, 90, 13);
    Edit1 = NewControl<TEdit>(this, this, "Edit1", 100, 34, 292, 21);
    Edit1->SetTabOrder(0);
    Label2->SetFocusControl(Edit1);
    Label3 = label("Label3",
                   "Tip: you can automatically create a new folder by typing\r\na folder name in the Extract To "
                   "field in the Extract form.",
                   8, 66, 384, 28);
    Label3->SetShowAccelChar(false);

    auto button = [this](const char* name, const std::string& text, int x, int order) {
        auto* b = NewControl<TButton>(this, this, name, text, x, 106, 75, 25);
        b->SetTabOrder(order);
        return b;
    };
    Button1 = button("Button1", "Ok", 154, 1);
    Button1->SetDefault(true);
    Button2 = button("Button2", "Cancel", 236, 2);
    Button2->SetCancel(true);
    Button3 = button("Button3", "&Help", 318, 3);

    // Each showing puts the focus in the name box.
    OnShow = [this](TObject* s) { FormActivate(s); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
}

TfrmNewFolder::~TfrmNewFolder() {
    // Clears the global only when it points at this instance, so the next EnsureExtractDialogs
    // builds a fresh one.
    if (frmNewFolder == this) frmNewFolder = nullptr;
}

void TfrmNewFolder::FormActivate(TObject*) { SetActiveControl(Edit1); }

void TfrmNewFolder::Button1Click(TObject*) {
    // A name that gives no folder is refused and the dialog stays.
    if (NewFolderPath(CurrentFolderLbl->Caption(), Edit1->Text()).empty()) {
        MessageBeep(MB_ICONWARNING);
        if (Edit1->CanFocus()) Edit1->SetFocus();
        return;
    }
    // Button1 has no fixed modal result, so the early return above leaves the dialog open.
    SetModalResult(mrOk);
}

void TfrmNewFolder::Button2Click(TObject*) { SetModalResult(mrCancel); }

void TfrmNewFolder::Button3Click(TObject*) { Application->HelpContext(800); }

// Creates each shared dialog, owned by Application, only while its global is null; calling again
// once both exist does nothing.
void EnsureExtractDialogs() {
    if (!frmExtract) {
        frmExtract = new TfrmExtract(Application);
        frmExtract->AfterConstruction();
    }
    if (!frmNewFolder) {
        frmNewFolder = new TfrmNewFolder(Application);
        frmNewFolder->AfterConstruction();
    }
}

}  // namespace bramble
