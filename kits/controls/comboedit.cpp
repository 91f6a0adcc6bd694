/*
 * Builds edits that carry a button inside their right edge. TCustomComboEdit owns a borderless
 * panel that holds a TEditButton. It keeps the panel flush with the right of the client area and
 * narrows the text margin to match. It routes the button, a shortcut key and, when direct input is
 * off, a left click in the text to DoClick. DoClick calls the virtual ButtonClick, which in the
 * base toggles a drop-down window through ShowPopup and HidePopup and their PopupDropDown and
 * PopupCloseUp hooks. TFileDirEdit adds dropped files, a glyph loaded once from the program's
 * resources, and a click that runs OnButtonClick before a popup or RunDialog. TFilenameEdit drives
 * a file dialog and TDirectoryEdit a folder browser, and each checks an alive token after every
 * user event.
 */
#include "kits/controls/comboedit.h"

#include <shellapi.h>

#include <vector>

#include "engine/core/helpers.h"
#include "kits/controls/browsefolder.h"
#include "kits/controls/utils.h"
#include "ui/forms.h"

namespace bramble {

namespace {
// The platform's combo-box arrow among its own bitmaps.
constexpr WORD kObmCombo = 32738;

// True only for an existing path that is not a directory; an empty path returns false without
// asking the file system, and a failed attribute lookup counts as not a file.
bool IsFile(const std::string& Path) {
    if (Path.empty()) return false;
    DWORD a = GetFileAttributesA(Path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The platform's critical-error and open-file boxes stay away while a
// dialog looks at drives.
struct QuietErrors {
    // The mode in force before is kept, so the destructor puts it back however the scope is left,
    // a throwing dialog included.
    UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ~QuietErrors() { SetErrorMode(old); }
};

std::string Quoted(const std::string& Name) {
    if (Name.find(' ') != std::string::npos && Name[0] != '"') return "\"" + Name + "\"";
    return Name;
}

// The folder part of a path without its trailing separator; it serves as a dialog's start folder
// and as the folder of a dropped file.
std::string FolderOf(const std::string& Path) { return FolderWithoutSlash(ExtractFilePath(Path)); }
}  // namespace

// ---- TEditButton ------------------------------------------------------------------

TEditButton::TEditButton(TComponent* AOwner, TCustomComboEdit* Edit) : TVqSpeedButton(AOwner), edit_(Edit) {}

// Repaints only on a real change, since the mark switches Paint between the platform's combo
// button and the ordinary glyph.
void TEditButton::SetDropDownMark(bool v) {
    if (v == drop_down_mark_) return;
    drop_down_mark_ = v;
    Invalidate();
}

void TEditButton::Paint() {
    if (drop_down_mark_) {
        // The platform draws its own combo-box button: arrow, frame and
        // pressed look, as a combo box beside the edit would show it.
        RECT r{0, 0, Width(), Height()};
        UINT st = DFCS_SCROLLCOMBOBOX;
        // The held-down and the latched states both draw as pressed.
        if (State() == bsDown || State() == bsExclusive) st |= DFCS_PUSHED | DFCS_FLAT;
        if (!Enabled()) st |= DFCS_INACTIVE;
        DrawFrameControl(Canvas().Handle(), &r, DFC_SCROLL, st);
        return;
    }
    TVqSpeedButton::Paint();
    // A flat button in the new style gets no separator; every other style gets two one-pixel lines
    // at x=0 and x=1, drawn over the button.
    if (Style() == bsNew && Flat()) return;
    // A separator down the left edge, against the text.
    HDC dc = Canvas().Handle();
    // Each line makes its own pen and selects the previous pen back before deleting it, so nothing
    // stays selected in the canvas.
    auto line = [&](int x, TColor c) {
        HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(c));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x, Height());
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    // The outer line is shadow for the Win31 style and button face otherwise; the inner line is
    // always highlight.
    line(0, Style() == bsWin31 ? clBtnShadow : clBtnFace);
    line(1, clBtnHighlight);
}

void TEditButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && edit_ && edit_->HasPopup()) {
        // The press itself opens or closes the window, so the release
        // over a window that just opened does not close it again.
        if (edit_->PopupVisible())
            edit_->HidePopup(false);
        else
            edit_->ShowPopup();
        return;
    }
    // Without a popup, a left press first moves focus into the edit; the normal button handling
    // that follows later reaches DoClick through OnClick.
    if (Button == mbLeft && edit_ && edit_->CanFocus() && !edit_->Focused()) edit_->SetFocus();
    TVqSpeedButton::MouseDown(Button, Shift, X, Y);
}

// ---- TCustomComboEdit -------------------------------------------------------------

TCustomComboEdit::TCustomComboEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
    InitControlsKit();
    // Keeps the current position and gives a default size of 121 by 21.
    SetBounds(Left(), Top(), 121, 21);
    // The button fills the panel, so PlaceButton only has to size and show the panel.
    panel_ = new TPanel(this);
    panel_->SetBevelOuter(bvNone);
    panel_->SetCaption("");
    panel_->SetParent(this);
    button_ = new TEditButton(this, this);
    button_->SetParent(panel_);
    button_->SetAlign(alClient);
    button_->SetGrayedInactive(false);
    button_->SetLayout(blGlyphLeft);
    // The click goes through DoClick, which ignores it while the button is hidden or disabled.
    button_->OnClick = [this](TObject*) { DoClick(); };
    PlaceButton();
}

TCustomComboEdit::~TCustomComboEdit() { Destroying(); }

void TCustomComboEdit::CreateParams(TCreateParams& Params) {
    TCustomMaskEdit::CreateParams(Params);
    // The button's panel is a child window: the edit paints around it.
    Params.Style |= WS_CLIPCHILDREN;
}

void TCustomComboEdit::CreateWnd() {
    TCustomMaskEdit::CreateWnd();
    // Placed again once the window exists: before that the client rectangle is only estimated, and
    // the right margin cannot be sent.
    PlaceButton();
}

void TCustomComboEdit::Resize() {
    TCustomMaskEdit::Resize();
    PlaceButton();
}

void TCustomComboEdit::PlaceButton() {
    // Covers calls that arrive before the constructor has made the panel.
    if (!panel_) return;
    // Without a window the client area is guessed as the bounds less 4. A 121 by 21 edit gives 117
    // by 17, so a 21-wide button sits at x=96 and the right margin becomes 23.
    const TRect cr = HandleAllocated() ? ClientRect() : Rect(0, 0, Width() - 4, Height() - 4);
    const int w = LargerOf(button_width_, 0);
    panel_->SetVisible(w > 0);
    panel_->SetBounds(cr.Right - w, 0, w, cr.Height());
    // The text stops short of the button.
    if (HandleAllocated()) SendMessageA(Handle(), EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, w + 2));
}

void TCustomComboEdit::SetButtonWidth(int v) {
    // Negative widths clamp to 0, which hides the panel; an unchanged width skips the layout.
    if (v < 0) v = 0;
    if (v == button_width_) return;
    button_width_ = v;
    PlaceButton();
}

// The caller's read-only and direct input are stored apart, and the mask edit is read-only when
// either asks. Turning direct input back on therefore keeps a read-only the caller set.
void TCustomComboEdit::SetDirectInput(bool v) {
    direct_input_ = v;
    TCustomMaskEdit::SetReadOnly(read_only_ || !direct_input_);
}

// Same combined rule as SetDirectInput.
void TCustomComboEdit::SetReadOnly(bool v) {
    read_only_ = v;
    TCustomMaskEdit::SetReadOnly(read_only_ || !direct_input_);
}

void TCustomComboEdit::SetGlyph(TBitmap* v) {
    // Set directly without UpdateGlyph, so the button width stays as it was.
    glyph_kind_ = gkCustom;
    button_->SetGlyph(v);
}

void TCustomComboEdit::SetGlyphKind(TGlyphKind v) {
    // The edit starts at gkCustom, so the first change to another kind always builds a glyph and
    // resets the width.
    if (v == glyph_kind_) return;
    glyph_kind_ = v;
    UpdateGlyph();
}

void TCustomComboEdit::UpdateGlyph() {
    // Every kind ends by resetting the width to DefaultButtonWidth, so a width set by hand is lost
    // when the kind changes.
    button_->SetDropDownMark(glyph_kind_ == gkDropDown);
    switch (glyph_kind_) {
        case gkDefault:
            button_->SetGlyph(DefaultGlyph());
            button_->SetNumGlyphs(1);
            break;
        case gkDropDown: {
            // Replaces and frees the earlier made glyph. If the platform bitmap fails to load, the
            // button still gets this empty bitmap, and Paint draws the combo button anyway because
            // the mark was set above.
            made_glyph_ = std::make_unique<TBitmap>();
            if (HBITMAP h = LoadBitmapA(nullptr, MAKEINTRESOURCEA(kObmCombo))) {
                // The platform's bitmap may be monochrome: its 0 bits are
                // the arrow (black), its 1 bits the ground (white).
                BITMAP bm{};
                GetObjectA(h, sizeof bm, &bm);
                // Same size as the loaded bitmap, so the copy is pixel for pixel.
                made_glyph_->SetSize(bm.bmWidth, bm.bmHeight);
                HDC src = CreateCompatibleDC(nullptr);
                HGDIOBJ old = SelectObject(src, h);
                HDC dst = made_glyph_->Canvas().Handle();
                SetTextColor(dst, RGB(0, 0, 0));
                SetBkColor(dst, RGB(255, 255, 255));
                BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
                // The platform bitmap is selected out before the memory DC and the bitmap are
                // freed.
                SelectObject(src, old);
                DeleteDC(src);
                DeleteObject(h);
                // Its bottom row may be a bar of arrow colour: the ground
                // is what stays out.
                made_glyph_->SetTransparentColor(clWhite);
            }
            button_->SetGlyph(made_glyph_.get());
            button_->SetNumGlyphs(1);
            break;
        }
        case gkEllipsis: {
            // Three 2 by 2 dots, 2 pixels apart.
            made_glyph_ = std::make_unique<TBitmap>(10, 2);
            made_glyph_->SetMonochrome(true);
            TCanvas& c = made_glyph_->Canvas();
            c.Brush().SetColor(clWhite);
            c.FillRect(Rect(0, 0, 10, 2));
            c.Brush().SetColor(clBlack);
            for (int i = 0; i < 3; ++i) c.FillRect(Rect(i * 4, 0, i * 4 + 2, 2));
            made_glyph_->SetTransparentColor(clWhite);
            button_->SetGlyph(made_glyph_.get());
            button_->SetNumGlyphs(1);
            break;
        }
        case gkCustom:
            break;
    }
    SetButtonWidth(DefaultButtonWidth());
}

int TCustomComboEdit::DefaultButtonWidth() {
    const int scroll = GetSystemMetrics(SM_CXVSCROLL);
    if (glyph_kind_ == gkDefault && !button_->Glyph().Empty())
        return LargerOf(button_->Glyph().Width() / LargerOf(button_->NumGlyphs(), 1) + 6, scroll);
    if (glyph_kind_ == gkDropDown) return scroll;
    // gkCustom, gkEllipsis and a gkDefault without a glyph all get 21.
    return 21;
}

void TCustomComboEdit::ButtonClick() {
    // Toggles the popup and does nothing for an edit without one.
    if (!HasPopup()) return;
    if (popup_visible_)
        HidePopup(false);
    else
        ShowPopup();
}

void TCustomComboEdit::ShowPopup() {
    if (!HasPopup() || popup_visible_) return;
    // Set before the hook runs, so a call back into ShowPopup from PopupDropDown returns at once.
    popup_visible_ = true;
    PopupDropDown();
}

void TCustomComboEdit::HidePopup(bool Accept) {
    if (!popup_visible_) return;
    // Cleared before PopupCloseUp for the same reason; HidePopup while hidden does nothing.
    popup_visible_ = false;
    PopupCloseUp(Accept);
}

void TCustomComboEdit::DoClick() {
    // Ignored while the button is hidden (width 0) or disabled, whether the click came from the
    // button, the key or the text.
    if (button_width_ <= 0 || !button_->Enabled()) return;
    ButtonClick();
}

void TCustomComboEdit::KeyDown(WORD& Key, TShiftState Shift) {
    // Only a bare Enter or Escape with the popup open is taken: Enter accepts and Escape cancels.
    // Key is zeroed so the edit does not act on it too.
    if (popup_visible_ && (Key == VK_RETURN || Key == VK_ESCAPE) && Shift.empty()) {
        HidePopup(Key == VK_RETURN);
        Key = 0;
        return;
    }
    // The click key (Alt+Down at first) is taken only while a button is shown; scNone turns it
    // off.
    if (click_key_ != scNone && ShortCut(Key, Shift) == click_key_ && button_width_ > 0) {
        Key = 0;
        DoClick();
        return;
    }
    TCustomMaskEdit::KeyDown(Key, Shift);
}

void TCustomComboEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TAliveToken alive = AliveToken();
    TCustomMaskEdit::MouseDown(Button, Shift, X, Y);
    // The token tells whether the base handler's events destroyed the edit; with direct input off,
    // a left press in the text then acts as the button.
    if (alive.Alive() && Button == mbLeft && !direct_input_) DoClick();
}

// ---- TFileDirEdit ---------------------------------------------------------------------

TFileDirEdit::TFileDirEdit(TComponent* AOwner) : TCustomComboEdit(AOwner) { SetGlyphKind(gkDefault); }

TBitmap* TFileDirEdit::DefaultGlyph() {
    // One copy for the whole program, freed when it ends.
    static std::unique_ptr<TBitmap> glyph = [] {
        auto b = std::make_unique<TBitmap>();
        try {
            b->LoadFromResourceName(GetModuleHandleA(nullptr), "FEDITBMP");
        } catch (const Exception&) {
            b->Clear();  // a program without the kit's resources: no glyph
        }
        return b;
    }();
    // An empty bitmap, as when the resource is missing, is reported as no glyph.
    return glyph->Empty() ? nullptr : glyph.get();
}

void TFileDirEdit::SetAcceptFiles(bool v) {
    if (v == accept_files_) return;
    accept_files_ = v;
    // Without a window, CreateWnd applies the flag later.
    if (HandleAllocated()) DragAcceptFiles(Handle(), v);
}

void TFileDirEdit::SetOEMConvert(bool v) {
    if (v == oem_convert_) return;
    oem_convert_ = v;
    // The style takes effect only when the window is made, so a change rebuilds it and
    // CreateParams adds ES_OEMCONVERT.
    RecreateWnd();
}

void TFileDirEdit::CreateParams(TCreateParams& Params) {
    TCustomComboEdit::CreateParams(Params);
    if (oem_convert_) Params.Style |= ES_OEMCONVERT;
}

void TFileDirEdit::CreateWnd() {
    TCustomComboEdit::CreateWnd();
    if (accept_files_) DragAcceptFiles(Handle(), TRUE);
}

void TFileDirEdit::ButtonClick() {
    TAliveToken alive = AliveToken();
    // OnButtonClick runs first and may destroy the edit; afterwards a popup is toggled if there is
    // one, else the dialog runs.
    if (OnButtonClick) OnButtonClick(this);
    if (!alive.Alive()) return;
    if (HasPopup())
        TCustomComboEdit::ButtonClick();
    else
        RunDialog();
}

void TFileDirEdit::DropFiles(HDROP Drop) {
    // The guard calls DragFinish on every way out, the early break and exceptions included.
    struct Finish {
        HDROP d;
        ~Finish() { DragFinish(d); }
    } finish{Drop};
    TAliveToken alive = AliveToken();
    // Names from earlier are dropped, so a drop replaces the list rather than adding to it.
    ClearFileList();
    const UINT n = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n && alive.Alive(); ++i) {
        // Without multiple select only the first path is taken.
        if (i > 0 && !MultipleSelect()) break;
        // Taken whole, however long.
        std::vector<char> name(DragQueryFileA(Drop, i, nullptr, 0) + 1);
        DragQueryFileA(Drop, i, name.data(), static_cast<UINT>(name.size()));
        try {
            ReceptFileDir(name.data());
        } catch (const EComboEditError&) {
            // A name the edit cannot hold is left out; the drop goes on.
            MessageBeep(MB_ICONWARNING);
        }
    }
    if (alive.Alive() && OnDropFiles) OnDropFiles(this);
}

void TFileDirEdit::WndProc(TMessage& m) {
    if (m.Msg == WM_DROPFILES) {
        HDROP drop = reinterpret_cast<HDROP>(m.WParam);
        CallGuarded(this, [&] { DropFiles(drop); });
        // Answered here with 0 and not passed on to the base.
        m.Result = 0;
        return;
    }
    TCustomComboEdit::WndProc(m);
}

// ---- TFilenameEdit ----------------------------------------------------------------------

TFilenameEdit::TFilenameEdit(TComponent* AOwner) : TFileDirEdit(AOwner), dialog_(std::make_unique<TOpenDialog>()) {
    dialog_->SetFilter(ControlsKitText(SDefaultFilter));
    dialog_->SetTitle(ControlsKitText(SBrowseTitle));
}

TFilenameEdit::~TFilenameEdit() = default;

void TFilenameEdit::SetDialogKind(TFileDialogKind v) {
    if (v == dialog_kind_) return;
    dialog_kind_ = v;
    // The dialog of the new kind takes every setting of the old one.
    std::unique_ptr<TOpenDialog> d;
    // The new dialog is held through the TOpenDialog pointer whatever its kind.
    switch (v) {
        case dkOpen: d = std::make_unique<TOpenDialog>(); break;
        case dkSave: d = std::make_unique<TSaveDialog>(); break;
        case dkOpenPicture: d = std::make_unique<TOpenPictureDialog>(); break;
        case dkSavePicture: d = std::make_unique<TSavePictureDialog>(); break;
    }
    d->SetFileName(dialog_->FileName());
    d->SetFilter(dialog_->Filter());
    d->SetFilterIndex(dialog_->FilterIndex());
    d->SetInitialDir(dialog_->InitialDir());
    d->SetDefaultExt(dialog_->DefaultExt());
    d->SetTitle(dialog_->Title());
    d->SetOptions(dialog_->Options());
    d->SetHelpContext(dialog_->HelpContext());
    d->SetFileEditStyle(dialog_->FileEditStyle());
    // Lists are copied with Assign before the old dialog is freed by the move.
    d->HistoryList().Assign(dialog_->HistoryList());
    d->Files().Assign(dialog_->Files());
    dialog_ = std::move(d);
}

std::string TFilenameEdit::FileName() const { return FileNameOf(Text()); }

std::string TFilenameEdit::FileNameOf(const std::string& t) {
    // A text naming an existing file comes back whole, blanks and all. Otherwise the command-line
    // split keeps only the program part, dropping quotes and parameters.
    if (IsFile(t)) return t;
    std::string program, params;
    SplitProgramAndParams(t, program, params);
    return program;
}

void TFilenameEdit::SetFileName(const std::string& v) {
    if (v.empty()) {
        SetText("");
    } else {
        std::string plain = v, params;
        // Only a quoted value is split before validation; an unquoted one is checked whole.
        if (v[0] == '"') SplitProgramAndParams(v, plain, params);
        // Throws before the text or list changes; a valid or empty name clears the list
        // afterwards.
        if (!FileNameIsValid(plain)) throw EComboEditError(Format(ControlsKitText(SInvalidFileName).c_str(), v.c_str()));
        SetText(Quoted(v));
    }
    ClearFileList();
}

bool TFilenameEdit::MultipleSelect() const { return dialog_->Options().contains(ofAllowMultiSelect); }

void TFilenameEdit::ReceptFileDir(const std::string& Name) {
    if (!MultipleSelect()) {
        SetFileName(Name);
        return;
    }
    // The first name of a fresh list also becomes the text; SetFileName empties the list first,
    // and every name, the first included, is then added.
    if (dialog_->Files().Count() == 0) SetFileName(Name);
    dialog_->Files().Add(Name);
}

void TFilenameEdit::ClearFileList() { dialog_->Files().Clear(); }

std::string TFilenameEdit::GetLongName() { return LongPathName(FileName()); }
std::string TFilenameEdit::GetShortName() { return ShortPathName(FileName()); }

void TFilenameEdit::RunDialog() {
    TAliveToken alive = AliveToken();
    std::string name = FileName();
    bool action = true;
    if (OnBeforeDialog) OnBeforeDialog(this, name, action);
    if (!alive.Alive() || !action) return;
    // A valid name seeds the start folder, if it exists, and the file name.
    if (FileNameIsValid(name)) {
        const std::string folder = FolderOf(name);
        if (IsExistingDir(folder)) dialog_->SetInitialDir(folder);
        const std::string file = ExtractFileName(name);
        dialog_->SetFileName(FileNameIsValid(file) ? file : std::string());
    }
    dialog_->SetHelpContext(HelpContext());
    {
        QuietErrors quiet;
        // The drive error boxes stay away only while the dialog runs.
        action = dialog_->Execute();
    }
    if (!alive.Alive()) return;
    // On cancel the name stays the earlier one, and OnAfterDialog still gets it and may change the
    // action.
    if (action) name = dialog_->FileName();
    if (CanFocus()) SetFocus();
    if (OnAfterDialog) OnAfterDialog(this, name, action);
    if (!alive.Alive() || !action) return;
    SetText(Quoted(name));
    // The chosen file's folder becomes the next start folder.
    const std::string folder = FolderOf(dialog_->FileName());
    if (!folder.empty()) dialog_->SetInitialDir(folder);
}

// ---- TDirectoryEdit ------------------------------------------------------------------------

TDirectoryEdit::TDirectoryEdit(TComponent* AOwner) : TFileDirEdit(AOwner) {}

void TDirectoryEdit::ReceptFileDir(const std::string& Name) {
    // A dropped file contributes its folder. With several folders allowed it is appended after a
    // semicolon, else it replaces the text: C:\a and a dropped D:\b\x.txt give C:\a;D:\b.
    const std::string folder = IsFile(Name) ? FolderOf(Name) : Name;
    const std::string t = Text();
    SetText(multiple_dirs_ && !t.empty() ? t + ";" + folder : folder);
}

std::string TDirectoryEdit::MapItems(bool Long) {
    auto map = [&](const std::string& s) { return Long ? LongPathName(s) : ShortPathName(s); };
    const std::string t = Text();
    // Without multiple folders the whole text is mapped as one path.
    if (!multiple_dirs_) return map(t);
    std::string out;
    int pos = 1;
    // pos starts at 1, and the loop relies on ExtractSubstringAt moving it past each item; items
    // that map to empty are left out.
    while (pos <= static_cast<int>(t.size())) {
        const std::string item = map(ExtractSubstringAt(t, pos, ";"));
        if (item.empty()) continue;
        if (!out.empty()) out += ';';
        out += item;
    }
    return out;
}

std::string TDirectoryEdit::GetLongName() { return MapItems(true); }
std::string TDirectoryEdit::GetShortName() { return MapItems(false); }

void TDirectoryEdit::RunDialog() {
    TAliveToken alive = AliveToken();
    std::string folder = Text();
    bool action = true;
    if (OnBeforeDialog) OnBeforeDialog(this, folder, action);
    if (!alive.Alive() || !action) return;
    // The root of the current drive stands in for a missing start folder,
    // spelt out: the shell's browser does not read a bare "\".
    char full[MAX_PATH] = {};
    const std::string root = GetFullPathNameA("\\", MAX_PATH, full, nullptr) ? full : std::string(1, '\\');
    // Start folder, in order: the text as OnBeforeDialog left it, the stored start folder, then
    // the drive root. A folder that does not exist also falls back to the root.
    if (folder.empty()) folder = initial_dir_.empty() ? root : initial_dir_;
    if (!IsExistingDir(folder)) folder = root;
    {
        QuietErrors quiet;
        // dkWin32 uses the shell's browser with the caption text; the other kind uses the kit's
        // dialog with its options.
        if (dialog_kind_ == dkWin32)
            action = BrowseForDirectory(folder, dialog_text_, HelpContext());
        else
            action = SelectDirectory(folder, dialog_options_, HelpContext());
    }
    if (!alive.Alive()) return;
    if (CanFocus()) SetFocus();
    if (OnAfterDialog) OnAfterDialog(this, folder, action);
    if (!alive.Alive() || !action) return;
    SetSelLength(0);
    const std::string t = Text();
    SetText(multiple_dirs_ && !t.empty() ? t + ";" + folder : folder);
    // Only an existing folder becomes the next start folder.
    if (IsExistingDir(folder)) initial_dir_ = folder;
}

}  // namespace bramble
