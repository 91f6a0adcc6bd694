/*
 * Builds the about box entirely in code, with every control at a fixed pixel position: the
 * program's icon, its name in bold, the version, an author line and a link label that shows and
 * opens the home page. Its single OK button closes the box with mrOk.
 */
#include "app/forms/about.h"

namespace bramble {

TfrmAbout* frmAbout = nullptr;

TfrmAbout::TfrmAbout(TComponent* AOwner) : TForm(AOwner) {
    SetDialogFrame(*this, "frmAbout", "About Bramble", poDesigned, 300, 150);

    imgIcon = NewControl<TImage>(this, this, "imgIcon", 16, 16, 32, 32);
    // The icon comes from the executable's own MAINICON resource, or from the system's stock
    // application icon when that resource is absent; the image is given a CopyIcon copy instead of
    // the shared handle LoadIconA returns.
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
    if (!icon) icon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    imgIcon->Icon().SetHandle(CopyIcon(icon));

    lblName = NewControl<TLabel>(this, this, "lblName", 64, 16, 220, 20);
    lblName->Font().SetStyle({fsBold});
    lblName->Font().SetSize(10);
    lblName->SetCaption("Bramble");

    lblVersion = NewControl<TLabel>(this, this, "lblVersion", 64, 40, 220, 16);
    lblVersion->SetCaption(std::string("Version ") + kBrambleVersion);

    lblCopyright = NewControl<TLabel>(this, this, "lblCopyright", "Archive manager by Quillmar", 64, 58, 220, 16);

    lblLink = NewControl<TLinkLabel>(this, this, "lblLink", 64, 80, 220, 16);
    lblLink->SetShowAccelChar(false);
    lblLink->SetCaption(kBrambleHomePage);
    lblLink->SetLinkTo(kBrambleHomePage);

    bttnOk = NewControl<TButton>(this, this, "bttnOk", "OK", 112, 112, 75, 25);
    bttnOk->SetDefault(true);
    // With Default and Cancel both set, Enter and Esc each act as a click on OK, so every way out
    // returns mrOk.
    bttnOk->SetCancel(true);
    bttnOk->OnClick = [this](TObject* s) { bttnOkClick(s); };
    SetActiveControl(bttnOk);
}

void TfrmAbout::bttnOkClick(TObject*) { SetModalResult(mrOk); }

}  // namespace bramble
