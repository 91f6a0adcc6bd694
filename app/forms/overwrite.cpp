/*
 * Builds the overwrite prompt entirely in code: a question icon, a fixed question, the file name
 * in bold, a "Don't ask again" box and Yes/No buttons whose modal results end the modal run.
 * SetFileName fills the name label before showing. No starts focused and is the default, and
 * Escape gives mrCancel instead of either answer.
 */
#include "app/forms/overwrite.h"

namespace bramble {

TfrmOverwrite* frmOverwrite = nullptr;

TfrmOverwrite::TfrmOverwrite(TComponent* AOwner) : TForm(AOwner) {
    SetDialogFrame(*this, "frmOverwrite", "Confirm file overwrite...", poMainFormCenter, 400, 132);
    SetKeyPreview(true);

    imgQuestion = NewControl<TImage>(this, this, "imgQuestion", 14, 14, 32, 32);
    // The image gets a copy of the system question icon rather than the shared handle LoadIcon
    // returns.
    imgQuestion->Icon().SetHandle(CopyIcon(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_QUESTION))));

    Label1 = NewControl<TLabel>(this, this, "Label1", "This file already exists. Overwrite it?", 60, 14, 320, 16);

    lblFileName = new TLabel(this);
    lblFileName->SetName("lblFileName");
    lblFileName->SetParent(this);
    // With a fixed 328-by-32 size and word wrap, a long path wraps onto a second line instead of
    // widening the label; with ShowAccelChar off, an & in a file name stays literal.
    lblFileName->SetAutoSize(false);
    lblFileName->SetShowAccelChar(false);
    lblFileName->SetBounds(60, 36, 328, 32);
    lblFileName->SetWordWrap(true);
    lblFileName->Font().SetStyle({fsBold});

    chkDontAsk = NewControl<TCheckBox>(this, this, "chkDontAsk", "Don't ask again", 14, 100, 170, 17);
    chkDontAsk->SetTabOrder(2);

    btnYes = NewControl<TButton>(this, this, "btnYes", "&Yes", 222, 96, 80, 25);
    btnYes->SetModalResult(mrYes);
    btnYes->SetTabOrder(1);

    btnNo = NewControl<TButton>(this, this, "btnNo", "&No", 308, 96, 80, 25);
    btnNo->SetModalResult(mrNo);
    btnNo->SetDefault(true);
    // No is the default and first in tab order, so Enter answers No.
    btnNo->SetTabOrder(0);

    SetActiveControl(btnNo);
    OnShow = [this](TObject* s) { FormShow(s); };
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
}

void TfrmOverwrite::SetFileName(const std::string& FN) { lblFileName->SetCaption(FN); }

void TfrmOverwrite::FormShow(TObject*) {
    // Keeping the file is the answer a stray Enter should give.
    if (btnNo->CanFocus()) btnNo->SetFocus();
}

void TfrmOverwrite::FormKeyDown(TObject*, WORD& Key, TShiftState) {
    // Escape is neither answer: it stops the run.
    if (Key == VK_ESCAPE) {
        // Setting Key to 0 swallows Escape so no control handles it as well.
        Key = 0;
        SetModalResult(mrCancel);
    }
}

}  // namespace bramble
