/*
 * Builds the Options dialog's five tab pages entirely in code. Each showing fills them from
 * Settings, the registry, the main form and the shell, and OK writes part of them back. Change
 * handlers call Changed(), and bttnOkClick stores values only when the hidden HasChanged box is
 * checked. On the Associate page, each entry of OptionsExtensions gets a checkbox and a drop-down
 * icon button, matched by index. Clicking a button records its extension in IconTargetExt, and
 * picking an entry from the icon menu built in FormShow paints that button's glyph.
 * PlaceOptionsRect and ShellFolder are free helpers for placing the dialog and finding a user
 * shell folder.
 */
#include "app/forms/options.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>

#include "app/forms/main.h"
#include "app/settings/settings.h"
#include "app/shellreg/clsid.h"
#include "app/shellreg/shellreg.h"
#include "engine/core/helpers.h"
#include "ui/dialogs.h"
#include "ui/registry.h"

namespace bramble {

TfrmOptions* frmOptions = nullptr;

namespace {

// The glyphs' transparent colour, also their bottom-left pixel (column 0
// is always left blank). An icon's own pure fuchsia pixels show through,
// which icons rarely have.
constexpr TColor kKey = static_cast<TColor>(RGB(255, 0, 255));
// Each glyph cell is two pixels wider than the 16-pixel icon. SetButtonGlyph draws the icon from
// column 1, so columns 0 and 17 keep the key colour.
constexpr int kGlyphW = 18, kGlyphH = 16;

// Upper-cases byte by byte through unsigned char, so bytes above 127 never reach toupper as
// negative values. Used to compare extensions without regard to case and to build control names
// such as "CheckBoxZIP".
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns the program file's folder without a trailing separator, or an empty string when the name
// has no slash.
std::string ProgramFolder() {
    std::string exe = ProgramFileName();
    size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// Converts from the ANSI code page in two calls. The first call measures the length including the
// terminator, the second fills the buffer, and the terminator is then cut off. If measuring fails,
// the one-character buffer is cut to an empty string.
std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

// An "&" in a file name is shown, not taken as an accelerator.
std::string MenuCaption(const std::string& Name) {
    std::string out;
    for (char c : Name) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// The box is owned by Owner, which frees it, and drawn inside Parent.
TGroupBox* Group(TComponent* Owner, TWinControl* Parent, const std::string& Caption, int L, int T, int W, int H) {
    auto* g = new TGroupBox(Owner);
    g->SetParent(Parent);
    g->SetBounds(L, T, W, H);
    g->SetCaption(Caption);
    return g;
}

// Every checkbox made here is 17 pixels tall.
TCheckBox* Check(TComponent* Owner, TWinControl* Parent, const std::string& Name, const std::string& Caption, int L,
                 int T, int W) {
    return NewControl<TCheckBox>(Owner, Parent, Name, Caption, L, T, W, 17);
}

using THandler = void (TfrmOptions::*)(TObject*);

// Each control's event runs the dialog's handler of that name.
TNotifyEvent Handler(TfrmOptions* Form, THandler Fn) {
    // The closure keeps the raw form pointer and the member pointer, and calls the member on the
    // form.
    return [Form, Fn](TObject* Sender) { (Form->*Fn)(Sender); };
}

// The per-extension handlers, in the order of OptionsExtensions.
constexpr std::array<THandler, OptionsExtCount> kCheckBoxClicks = {
    &TfrmOptions::CheckBoxZIPClick, &TfrmOptions::CheckBoxCABClick, &TfrmOptions::CheckBoxZOOClick,
    &TfrmOptions::CheckBoxARJClick, &TfrmOptions::CheckBoxLHAClick, &TfrmOptions::CheckBoxLZHClick,
    &TfrmOptions::CheckBoxRARClick, &TfrmOptions::CheckBoxARCClick, &TfrmOptions::CheckBoxTARClick,
    &TfrmOptions::CheckBoxGZClick,  &TfrmOptions::CheckBoxENCClick, &TfrmOptions::CheckBoxUUEClick,
    &TfrmOptions::CheckBoxXXEClick, &TfrmOptions::CheckBoxZClick,   &TfrmOptions::CheckBoxACEClick,
    &TfrmOptions::CheckBoxJARClick};
// Index i of this table and of kCheckBoxClicks must name the same extension as
// OptionsExtensions[i], because BuildAssociate pairs them by index alone.
constexpr std::array<THandler, OptionsExtCount> kToolbarButtonClicks = {
    &TfrmOptions::ToolbarButtonZIPClick, &TfrmOptions::ToolbarButtonCABClick, &TfrmOptions::ToolbarButtonZOOClick,
    &TfrmOptions::ToolbarButtonARJClick, &TfrmOptions::ToolbarButtonLHAClick, &TfrmOptions::ToolbarButtonLZHClick,
    &TfrmOptions::ToolbarButtonRARClick, &TfrmOptions::ToolbarButtonARCClick, &TfrmOptions::ToolbarButtonTARClick,
    &TfrmOptions::ToolbarButtonGZClick,  &TfrmOptions::ToolbarButtonENCClick, &TfrmOptions::ToolbarButtonUUEClick,
    &TfrmOptions::ToolbarButtonXXEClick, &TfrmOptions::ToolbarButtonZClick,   &TfrmOptions::ToolbarButtonACEClick,
    &TfrmOptions::ToolbarButtonJARClick};

// Tabs appear in the order their pages are attached to Control.
TTabSheet* Page(TComponent* Owner, TPageControl* Control, const std::string& Name, const std::string& Caption) {
    auto* p = new TTabSheet(Owner);
    p->SetName(Name);
    p->SetPageControl(Control);
    p->SetCaption(Caption);
    return p;
}

}  // namespace

// ---- placement --------------------------------------------------------------------------

TPoint PlaceOptionsRect(int MainLeft, int MainTop, int W, int H, int SW, int SH, const TRect* T) {
    // Offsets the dialog 18 pixels right of and below the main window, then clamps each edge in
    // turn. A taskbar rectangle T in the left or top half of the screen pushes the dialog past its
    // far edge. One in the right or bottom half pulls the dialog before its near edge. Example:
    // main window at left 1000, W 400, SW 1280, taskbar Left 1240 and Right 1280. Left starts at
    // 1018; 1018+400 is past 1240, so left becomes 840.
    int left = MainLeft + 18;
    int top = MainTop + 18;
    // Without a taskbar nothing is docked on any edge: only the screen
    // bounds the dialog.
    if (T && T->Right < SW / 2 && left < T->Right)
        left = T->Right;
    else if (left < 0)
        left = 0;
    // The right-edge clamp runs after the left-edge one, so a dialog wider than the free space
    // ends aligned to the right limit.
    if (T && T->Left > SW / 2 && left + W > T->Left)
        left = T->Left - W;
    else if (left + W > SW)
        left = SW - W;
    if (T && T->Bottom < SH / 2 && top < T->Bottom)
        top = T->Bottom;
    else if (top < 0)
        top = 0;
    if (T && T->Top > SH / 2 && top + H > T->Top)
        top = T->Top - H;
    else if (top + H > SH)
        top = SH - H;
    return Point(left, top);
}

// Reads one named value from the per-user Explorer "Shell Folders" key. It gives an empty string
// when the key will not open or the value is neither a plain nor an expandable string.
std::string ShellFolder(const std::string& Name) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly("Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")) return {};
    if (reg.GetDataType(Name) != rdString && reg.GetDataType(Name) != rdExpandString) return {};
    return reg.ReadStringDef(Name, "");
}

// ---- construction -----------------------------------------------------------------------

TfrmOptions::TfrmOptions(TComponent* AOwner) : TForm(AOwner) {
    SetDialogFrame(*this, "frmOptions", "Options", poDesigned, 400, 304);
    // The same help context that bttnHelpClick shows.
    SetHelpContext(610);

    // First: setting up the pages' controls already marks it.
    HasChanged = Check(this, this, "HasChanged", "HasChanged", 8, 276, 80);
    HasChanged->SetVisible(false);
    HasChanged->SetTabStop(false);

    PageControl1 = NewControl<TPageControl>(this, this, "PageControl1", 8, 8, 384, 256);
    General = Page(this, PageControl1, "General", "General");
    Folders = Page(this, PageControl1, "Folders", "Folders");
    ToolBarTab = Page(this, PageControl1, "ToolBarTab", "ToolBar");
    ViewTab = Page(this, PageControl1, "ViewTab", "View");
    AssociateTab = Page(this, PageControl1, "AssociateTab", "Associate");
    // Each builder fills one of the pages created just above, so the pages must exist first.
    BuildGeneral();
    BuildFolders();
    BuildToolbarPage();
    BuildView();
    // Before the association buttons, which drop it.
    PopupMenu20001 = new TPopupMenu2000(this);
    PopupMenu20001->SetName("PopupMenu20001");
    BuildAssociate();
    // The dialog opens on the General page.
    PageControl1->SetActivePage(General);

    bttnOk = NewControl<TButton>(this, this, "bttnOk", "Ok", 152, 271, 75, 25);
    // OK closes with mrOk through both its fixed modal result and its handler.
    bttnOk->SetModalResult(mrOk);
    bttnOk->SetDefault(true);
    bttnOk->OnClick = Handler(this, &TfrmOptions::bttnOkClick);
    bttnCancel = NewControl<TButton>(this, this, "bttnCancel", "Cancel", 235, 271, 75, 25);
    bttnCancel->SetCancel(true);
    bttnCancel->OnClick = Handler(this, &TfrmOptions::bttnCancelClick);
    bttnHelp = NewControl<TButton>(this, this, "bttnHelp", "Help", 318, 271, 75, 25);
    bttnHelp->OnClick = Handler(this, &TfrmOptions::bttnHelpClick);

    // Nothing is loaded in the constructor: FormShow refreshes every control each time the dialog
    // is shown.
    OnShow = Handler(this, &TfrmOptions::FormShow);
}

TfrmOptions::~TfrmOptions() {
    if (frmOptions == this) frmOptions = nullptr;
}

// Every control here has a handler that does nothing but call Changed; the values are read back
// from the controls later.
void TfrmOptions::BuildGeneral() {
    TGroupBox* sys = Group(this, General, "System", 8, 8, 360, 88);
    ShellExt = Check(this, sys, "ShellExt", "Enable shell extensions", 14, 20, 330);
    InclStart = Check(this, sys, "InclStart", "Include Bramble in the &start menu", 14, 42, 330);
    InclDesk = Check(this, sys, "InclDesk", "Include Bramble on the &desktop", 14, 64, 330);
    TGroupBox* misc = Group(this, General, "Miscelaneous", 8, 106, 360, 80);
    OnTop = Check(this, misc, "OnTop", "Always On Top", 14, 20, 330);
    lblViewer = NewControl<TLabel>(this, misc, "lblViewer", "Viewer :", 14, 49, 48, 13);
    ViewProgram = NewControl<TFilenameEdit>(this, misc, "ViewProgram", 66, 45, 280, 21);
    ViewProgram->SetFilter("Programs (*.exe)|*.exe|All files (*.*)|*.*");
    lblViewer->SetFocusControl(ViewProgram);
    ShellExt->OnClick = Handler(this, &TfrmOptions::ShellExtClick);
    InclStart->OnClick = Handler(this, &TfrmOptions::InclStartClick);
    InclDesk->OnClick = Handler(this, &TfrmOptions::InclDeskClick);
    OnTop->OnClick = Handler(this, &TfrmOptions::OnTopClick);
    ViewProgram->OnChange = Handler(this, &TfrmOptions::ViewProgramChange);
}

// The three radio buttons share one group box, so checking one clears the others.
void TfrmOptions::BuildFolders() {
    TGroupBox* start = Group(this, Folders, "Startup folder", 8, 8, 360, 122);
    RadioDefault = new TRadioButton(this);
    RadioLastOpen = new TRadioButton(this);
    RadioOther = new TRadioButton(this);
    // Radio buttons sit at y 20, 42 and 64, above the folder box at 88.
    int y = 20;
    for (auto [r, name, caption] : {std::tuple{RadioDefault, "RadioDefault", "System default"},
                                    std::tuple{RadioLastOpen, "RadioLastOpen", "Last open archive"},
                                    std::tuple{RadioOther, "RadioOther", "Other"}}) {
        r->SetName(name);
        r->SetParent(start);
        r->SetBounds(14, y, 330, 17);
        r->SetCaption(caption);
        y += 22;
    }
    // This is only the built state; ShowSettings overwrites all three radio buttons from Settings.
    RadioDefault->SetChecked(true);
    StartupFolder = NewControl<TDirectoryEdit>(this, start, "StartupFolder", 32, 88, 314, 21);
    StartupFolder->SetDialogKind(dkWin32);
    StartupFolder->SetButtonWidth(20);
    // A start folder changed alone is a change like any other: OK stores it.
    RadioDefault->OnClick = Handler(this, &TfrmOptions::RadioDefaultClick);
    RadioLastOpen->OnClick = Handler(this, &TfrmOptions::RadioLastOpenClick);
    RadioOther->OnClick = Handler(this, &TfrmOptions::RadioOtherClick);
    StartupFolder->OnChange = Handler(this, &TfrmOptions::StartupFolderChange);

    TGroupBox* temp = Group(this, Folders, "Temp folder", 8, 140, 360, 56);
    tmpDir = NewControl<TDirectoryEdit>(this, temp, "tmpDir", 14, 22, 332, 21);
    tmpDir->SetDialogKind(dkWin32);
    // The browse dialog lets the user create a folder and makes it on the spot.
    tmpDir->SetDialogOptions({sdAllowCreate, sdPerformCreate});
    tmpDir->OnChange = Handler(this, &TfrmOptions::tmpDirChange);
}

void TfrmOptions::BuildToolbarPage() {
    TGroupBox* g = Group(this, ToolBarTab, "Toolbar configuration", 8, 8, 360, 88);
    Flat = Check(this, g, "Flat", "&Flat buttons", 14, 20, 330);
    Tooltips = Check(this, g, "Tooltips", "&Show tooltips", 14, 42, 330);
    Text = Check(this, g, "Text", "&Text labels", 14, 64, 330);
    Flat->OnClick = Handler(this, &TfrmOptions::FlatClick);
    Tooltips->OnClick = Handler(this, &TfrmOptions::TooltipsClick);
    Text->OnClick = Handler(this, &TfrmOptions::TextClick);
}

// Lays out twelve column checkboxes in two columns of six. The first six go at x 14 and the rest
// at 186, each at y = 20 + (i%6)*22; for example, i 8 ("Offset") lands at (186, 64).
void TfrmOptions::BuildView() {
    TGroupBox* cols = Group(this, ViewTab, "Columns", 8, 8, 360, 158);
    struct Spec {
        TCheckBox** box;
        const char* name;
        const char* caption;
        THandler click;  // none for Name, which always shows
    };
    const Spec specs[12] = {{&Name, "Name", "Name", nullptr},
                            {&Size, "Size", "Size", &TfrmOptions::SizeClick},
                            {&ChkPacked, "ChkPacked", "Packed", &TfrmOptions::ChkPackedClick},
                            {&Ratio, "Ratio", "Ratio", &TfrmOptions::RatioClick},
                            {&Folder, "Folder", "Folder", &TfrmOptions::FolderClick},
                            {&Modified, "Modified", "Modified", &TfrmOptions::ModifiedClick},
                            {&Method, "Method", "Method", &TfrmOptions::MethodClick},
                            {&FileType, "FileType", "File Type", &TfrmOptions::FileTypeClick},
                            {&Offset, "Offset", "Offset", &TfrmOptions::OffsetClick},
                            {&Encrypted, "Encrypted", "Encrypted", &TfrmOptions::EncryptedClick},
                            {&VolumeID, "VolumeID", "VolumeID", &TfrmOptions::VolumeIDClick},
                            {&Comment, "Comment", "Comment", &TfrmOptions::CommentClick}};
    for (int i = 0; i < 12; ++i)
        *specs[i].box = Check(this, cols, specs[i].name, specs[i].caption, i < 6 ? 14 : 186, 20 + (i % 6) * 22, 160);
    // Name is always shown: it is checked and disabled, has no handler, and is left out of
    // ColumnBoxes.
    Name->SetChecked(true);
    Name->SetEnabled(false);
    for (const Spec& c : specs)
        if (c.click) (*c.box)->OnClick = Handler(this, c.click);

    TGroupBox* look = Group(this, ViewTab, "Listview", 8, 174, 360, 46);
    FullRowSelect = Check(this, look, "FullRowSelect", "Full row select", 14, 20, 160);
    Showgrid = Check(this, look, "Showgrid", "Show grid", 186, 20, 160);
    FullRowSelect->OnClick = Handler(this, &TfrmOptions::FullRowSelectClick);
    Showgrid->OnClick = Handler(this, &TfrmOptions::ShowgridClick);
}

// Puts four extensions per row at l = 14 + (i%4)*86 and t = 22 + (i/4)*30. For example, i 5 gives
// l 100 and t 52. The checkbox sits 3 pixels lower than t, and its button starts at l+44.
void TfrmOptions::BuildAssociate() {
    TGroupBox* types = Group(this, AssociateTab, "File Types", 8, 8, 360, 146);
    for (int i = 0; i < OptionsExtCount; ++i) {
        const std::string ext = OptionsExtensions[static_cast<size_t>(i)];
        const int l = 14 + (i % 4) * 86, t = 22 + (i / 4) * 30;
        // Names the control after the upper-cased extension, for example "CheckBoxGZ"; the caption
        // is the extension text as stored.
        TCheckBox* c = Check(this, types, "CheckBox" + Upper(ext), ext, l, t + 3, 44);
        c->OnClick = Handler(this, kCheckBoxClicks[static_cast<size_t>(i)]);
        auto* b = new TToolbarButton97(this);
        b->SetName("ToolbarButton" + Upper(ext));
        b->SetParent(types);
        b->SetBounds(l + 44, t, 34, 23);
        // Glyph only, flat, with the kit's drop-down arrow for the menu.
        b->SetFlat(true);
        b->SetDropdownArrow(true);
        b->SetDropdownMenu(PopupMenu20001);
        // Buttons start disabled. FormShow and ExtensionBoxClicked enable a button only while its
        // checkbox is checked.
        b->SetEnabled(false);
        b->OnClick = Handler(this, kToolbarButtonClicks[static_cast<size_t>(i)]);
        // These arrays share OptionsExtensions' indexes, which CheckBoxOf, ToolbarButtonOf and
        // FormShow rely on.
        CheckBoxes[static_cast<size_t>(i)] = c;
        ToolbarButtons[static_cast<size_t>(i)] = b;
    }
    ToolbarButtonAll = NewControl<TButton>(this, AssociateTab, "ToolbarButtonAll", "Select All", 8, 164, 85, 25);
    ToolbarButtonAll->OnClick = Handler(this, &TfrmOptions::ToolbarButtonAllClick);
    ToolbarButtonNone = NewControl<TButton>(this, AssociateTab, "ToolbarButtonNone", "Select none", 101, 164, 85, 25);
    ToolbarButtonNone->OnClick = Handler(this, &TfrmOptions::ToolbarButtonNoneClick);

    // Both images stay hidden. Image1 holds the loaded icon, and Image2 the 16x16 bitmap that
    // glyphs and menu pictures are copied from.
    Image1 = NewControl<TImage>(this, AssociateTab, "Image1", 300, 164, 32, 32);
    Image1->SetVisible(false);
    Image2 = NewControl<TImage>(this, AssociateTab, "Image2", 340, 164, 16, 16);
    Image2->SetVisible(false);
}

// The eleven optional columns in list view order after Name. FormShow matches box i with list
// column i+1.
std::array<TCheckBox*, 11> TfrmOptions::ColumnBoxes() const {
    return {Size, ChkPacked, Ratio, Folder, Modified, Method, FileType, Offset, Encrypted, VolumeID, Comment};
}

// Searches linearly and without regard to case; returns null for an extension not in
// OptionsExtensions.
TCheckBox* TfrmOptions::CheckBoxOf(const std::string& Ext) const {
    for (int i = 0; i < OptionsExtCount; ++i)
        if (Upper(OptionsExtensions[static_cast<size_t>(i)]) == Upper(Ext)) return CheckBoxes[static_cast<size_t>(i)];
    return nullptr;
}

TToolbarButton97* TfrmOptions::ToolbarButtonOf(const std::string& Ext) const {
    for (int i = 0; i < OptionsExtCount; ++i)
        if (Upper(OptionsExtensions[static_cast<size_t>(i)]) == Upper(Ext))
            return ToolbarButtons[static_cast<size_t>(i)];
    return nullptr;
}

// ---- icons ------------------------------------------------------------------------------

bool TfrmOptions::LoadIconPicture(const std::string& IconFile) {
    // Loads the icon into Image1, then repaints Image2 as a key-coloured 16x16 square with the
    // icon stretched over it. When the file fails to load, Image2 holds only the key colour, so
    // glyphs built from it come out blank. Returns whether the file loaded.
    bool loaded = true;
    try {
        Image1->Icon().LoadFromFile(IconFile);
    } catch (const EInvalidGraphic&) {
        // A missing or broken icon file costs the button its picture, not
        // the dialog.
        Image1->Icon().SetHandle(nullptr);
        loaded = false;
    }
    TBitmap& b = Image2->Bitmap();
    b.SetSize(16, 16);
    b.Canvas().Brush().SetColor(kKey);
    b.Canvas().FillRect(Rect(0, 0, 16, 16));
    if (loaded) b.Canvas().StretchDraw(Rect(0, 0, 16, 16), Image1->Icon());
    b.SetTransparentColor(kKey);
    return loaded;
}

// Builds a 36x16 strip from Image2, which LoadIconPicture must have filled just before. Key pixels
// are skipped so they stay transparent. The grey copy uses luminance weights of 30/59/11, mapped
// to 128 + lum/2 so it stays light. For example, pure red gives lum 76 and grey 166.
void TfrmOptions::SetButtonGlyph(TToolbarButton97* Button) {
    // Two pictures side by side: the icon, and the same greyed for a
    // disabled button.
    TBitmap strip;
    TBitmap& g = strip;
    g.SetSize(2 * kGlyphW, kGlyphH);
    TCanvas& c = g.Canvas();
    c.Brush().SetColor(kKey);
    c.FillRect(Rect(0, 0, 2 * kGlyphW, kGlyphH));
    TCanvas& src = Image2->Bitmap().Canvas();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // ColorToRGB turns system-colour values into plain RGB before the comparison with the
            // key.
            const COLORREF p = ColorToRGB(src.Pixel(x, y));
            if (p == static_cast<COLORREF>(kKey)) continue;
            c.SetPixel(1 + x, y, static_cast<TColor>(p));
            const int lum = (GetRValue(p) * 30 + GetGValue(p) * 59 + GetBValue(p) * 11) / 100;
            const int grey = 128 + lum / 2;
            c.SetPixel(kGlyphW + 1 + x, y, static_cast<TColor>(RGB(grey, grey, grey)));
        }
    g.SetTransparentColor(kKey);
    // Given whole: the button takes the strip's two pictures from its shape.
    Button->SetGlyph(&strip);
    Button->SetNumGlyphs(2);
}

// ---- handlers ---------------------------------------------------------------------------

void TfrmOptions::ShellExtClick(TObject*) { Changed(); }
// These handlers only mark the dialog changed; the values themselves are read from the controls
// when OK is clicked.
void TfrmOptions::InclStartClick(TObject*) { Changed(); }
void TfrmOptions::InclDeskClick(TObject*) { Changed(); }
void TfrmOptions::OnTopClick(TObject*) { Changed(); }
void TfrmOptions::ViewProgramChange(TObject*) { Changed(); }
void TfrmOptions::RadioDefaultClick(TObject*) { Changed(); }
void TfrmOptions::RadioLastOpenClick(TObject*) { Changed(); }
void TfrmOptions::RadioOtherClick(TObject*) { Changed(); }
void TfrmOptions::StartupFolderChange(TObject*) { Changed(); }
void TfrmOptions::tmpDirChange(TObject*) { Changed(); }
void TfrmOptions::FlatClick(TObject*) { Changed(); }
void TfrmOptions::TooltipsClick(TObject*) { Changed(); }
void TfrmOptions::TextClick(TObject*) { Changed(); }
void TfrmOptions::SizeClick(TObject*) { Changed(); }
void TfrmOptions::ChkPackedClick(TObject*) { Changed(); }
void TfrmOptions::RatioClick(TObject*) { Changed(); }
void TfrmOptions::FolderClick(TObject*) { Changed(); }
void TfrmOptions::ModifiedClick(TObject*) { Changed(); }
void TfrmOptions::MethodClick(TObject*) { Changed(); }
void TfrmOptions::FileTypeClick(TObject*) { Changed(); }
void TfrmOptions::OffsetClick(TObject*) { Changed(); }
void TfrmOptions::EncryptedClick(TObject*) { Changed(); }
void TfrmOptions::VolumeIDClick(TObject*) { Changed(); }
void TfrmOptions::CommentClick(TObject*) { Changed(); }
void TfrmOptions::FullRowSelectClick(TObject*) { Changed(); }
void TfrmOptions::ShowgridClick(TObject*) { Changed(); }

// Marks a change and enables the extension's icon button only while its checkbox is checked, so an
// icon can be chosen only for an extension that is to be associated.
void TfrmOptions::ExtensionBoxClicked(const char* Ext) {
    Changed();
    if (TCheckBox* c = CheckBoxOf(Ext)) ToolbarButtonOf(Ext)->SetEnabled(c->Checked());
}

// Each handler passes its own extension; kCheckBoxClicks binds them to the controls by index.
void TfrmOptions::CheckBoxZIPClick(TObject*) { ExtensionBoxClicked("zip"); }
void TfrmOptions::CheckBoxCABClick(TObject*) { ExtensionBoxClicked("cab"); }
void TfrmOptions::CheckBoxZOOClick(TObject*) { ExtensionBoxClicked("zoo"); }
void TfrmOptions::CheckBoxARJClick(TObject*) { ExtensionBoxClicked("arj"); }
void TfrmOptions::CheckBoxLHAClick(TObject*) { ExtensionBoxClicked("lha"); }
void TfrmOptions::CheckBoxLZHClick(TObject*) { ExtensionBoxClicked("lzh"); }
void TfrmOptions::CheckBoxRARClick(TObject*) { ExtensionBoxClicked("rar"); }
void TfrmOptions::CheckBoxARCClick(TObject*) { ExtensionBoxClicked("arc"); }
void TfrmOptions::CheckBoxTARClick(TObject*) { ExtensionBoxClicked("tar"); }
void TfrmOptions::CheckBoxGZClick(TObject*) { ExtensionBoxClicked("gz"); }
void TfrmOptions::CheckBoxENCClick(TObject*) { ExtensionBoxClicked("enc"); }
void TfrmOptions::CheckBoxUUEClick(TObject*) { ExtensionBoxClicked("uue"); }
void TfrmOptions::CheckBoxXXEClick(TObject*) { ExtensionBoxClicked("xxe"); }
void TfrmOptions::CheckBoxZClick(TObject*) { ExtensionBoxClicked("z"); }
void TfrmOptions::CheckBoxACEClick(TObject*) { ExtensionBoxClicked("ace"); }
void TfrmOptions::CheckBoxJARClick(TObject*) { ExtensionBoxClicked("jar"); }

// Records, upper-cased, the extension that the next pick from the icon menu applies to.
void TfrmOptions::IconButtonClicked(const char* Ext) {
    Changed();
    // The button drops PopupMenu20001 itself once this has run.
    IconTargetExt = Upper(Ext);
}

void TfrmOptions::ToolbarButtonZIPClick(TObject*) { IconButtonClicked("zip"); }
void TfrmOptions::ToolbarButtonCABClick(TObject*) { IconButtonClicked("cab"); }
void TfrmOptions::ToolbarButtonZOOClick(TObject*) { IconButtonClicked("zoo"); }
void TfrmOptions::ToolbarButtonARJClick(TObject*) { IconButtonClicked("arj"); }
void TfrmOptions::ToolbarButtonLHAClick(TObject*) { IconButtonClicked("lha"); }
void TfrmOptions::ToolbarButtonLZHClick(TObject*) { IconButtonClicked("lzh"); }
void TfrmOptions::ToolbarButtonRARClick(TObject*) { IconButtonClicked("rar"); }
void TfrmOptions::ToolbarButtonARCClick(TObject*) { IconButtonClicked("arc"); }
void TfrmOptions::ToolbarButtonTARClick(TObject*) { IconButtonClicked("tar"); }
void TfrmOptions::ToolbarButtonGZClick(TObject*) { IconButtonClicked("gz"); }
void TfrmOptions::ToolbarButtonENCClick(TObject*) { IconButtonClicked("enc"); }
void TfrmOptions::ToolbarButtonUUEClick(TObject*) { IconButtonClicked("uue"); }
void TfrmOptions::ToolbarButtonXXEClick(TObject*) { IconButtonClicked("xxe"); }
void TfrmOptions::ToolbarButtonZClick(TObject*) { IconButtonClicked("z"); }
void TfrmOptions::ToolbarButtonACEClick(TObject*) { IconButtonClicked("ace"); }
void TfrmOptions::ToolbarButtonJARClick(TObject*) { IconButtonClicked("jar"); }

// Sets every extension's checkbox, after marking the dialog changed.
void TfrmOptions::ToolbarButtonAllClick(TObject*) {
    Changed();
    for (TCheckBox* c : CheckBoxes) c->SetChecked(true);
}

void TfrmOptions::ToolbarButtonNoneClick(TObject*) {
    Changed();
    for (TCheckBox* c : CheckBoxes) c->SetChecked(false);
}

// The menu item's Tag indexes iconFiles_. A sender that is not a menu item, or a tag out of range,
// is ignored. The chosen file is loaded into Image2, and then the button for IconTargetExt is
// painted; when IconTargetExt matches no extension, nothing is painted.
void TfrmOptions::MyPopupHandler(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || item->Tag() < 0 || item->Tag() >= static_cast<int>(iconFiles_.size())) return;
    // The file's name is kept beside the item: its caption may carry an
    // accelerator mark.
    const std::string file = iconFiles_[static_cast<size_t>(item->Tag())];
    LoadIconPicture(file);
    TToolbarButton97* b = ToolbarButtonOf(IconTargetExt);
    if (!b) return;
    SetButtonGlyph(b);
    // The hint keeps the icon's file path, as FormShow does with the DefaultIcon value.
    b->SetHint(file);
}

// Copies the viewer, the startup choice, the startup folder and the temporary folder from
// Settings; TakeSettings copies the same fields back.
void TfrmOptions::ShowSettings() {
    ViewProgram->SetText(Settings.Viewer);
    RadioDefault->SetChecked(Settings.StartDefault);
    RadioLastOpen->SetChecked(Settings.StartLast);
    RadioOther->SetChecked(Settings.StartOther);
    StartupFolder->SetText(Settings.StartupFolder);
    tmpDir->SetText(Settings.TmpDir);
}

void TfrmOptions::TakeSettings() {
    Settings.Viewer = ViewProgram->Text();
    Settings.StartDefault = RadioDefault->Checked();
    Settings.StartLast = RadioLastOpen->Checked();
    Settings.StartOther = RadioOther->Checked();
    Settings.StartupFolder = StartupFolder->Text();
    Settings.TmpDir = tmpDir->Text();
}

void TfrmOptions::FormShow(TObject*) {
    const std::string folder = ProgramFolder();
    // 1. The default icon on every extension that is not ours.
    const std::string defIcon = folder + "\\default.ico";
    // Buttons whose checkbox is unchecked get the default icon's glyph and hint and are disabled;
    // the others are enabled.
    LoadIconPicture(defIcon);
    for (int i = 0; i < OptionsExtCount; ++i) {
        TToolbarButton97* b = ToolbarButtons[static_cast<size_t>(i)];
        if (!CheckBoxes[static_cast<size_t>(i)]->Checked()) {
            SetButtonGlyph(b);
            b->SetHint(defIcon);
            b->SetEnabled(false);
        } else {
            b->SetEnabled(true);
        }
    }
    // What a cancelled showing left in the controls goes: they show what
    // is in force, which is no change.
    ShowSettings();
    // 2.
    HasChanged->SetChecked(false);
    // 3. The shell extension: our handler's key names our class, or the
    // extension is off. Only a missing key leaves the box as it is.
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        // Compares the key's default value with ShellExtClassIdText.
        if (reg.OpenKeyReadOnly("*\\shellex\\ContextMenuHandlers\\Bramble"))
            ShellExt->SetChecked(reg.ReadStringDef("", "") == ShellExtClassIdText);
    }
    // 4.
    {
        TRegistry reg(KEY_READ);
        // OnTop is read only when it is stored as an integer. The row-select and grid boxes copy
        // the main list view, but only when this key opens.
        if (reg.OpenKeyReadOnly(SettingsOptionsKey)) {
            if (reg.GetDataType("OnTop") == rdInteger) OnTop->SetChecked(reg.ReadBoolDef("OnTop", false));
            if (frmMain) {
                FullRowSelect->SetChecked(frmMain->ListView1->RowSelect());
                Showgrid->SetChecked(frmMain->ListView1->GridLines());
            }
        }
    }
    // 5. Associations and their icons.
    for (int i = 0; i < OptionsExtCount; ++i) {
        const std::string ext = OptionsExtensions[static_cast<size_t>(i)];
        const std::string cls = "Bramble." + ext;
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        // When the ".ext" key is missing, the read is short-circuited. The extension counts as
        // ours only when its default value is exactly "Bramble." plus the extension.
        const bool ours = reg.OpenKeyReadOnly("." + ext) && reg.ReadStringDef("", "") == cls;
        CheckBoxes[static_cast<size_t>(i)]->SetChecked(ours);
        // Closes the extension key before the same object opens the class key.
        reg.CloseKey();
        // The rdUnknown check skips a class key that has no default value.
        if (reg.OpenKeyReadOnly(cls + "\\DefaultIcon") && reg.GetDataType("") != rdUnknown) {
            const std::string icon = reg.ReadStringDef("", "");
            LoadIconPicture(icon);
            TToolbarButton97* b = ToolbarButtons[static_cast<size_t>(i)];
            SetButtonGlyph(b);
            b->SetHint(icon);
        }
    }
    // 6.
    if (frmMain) {
        Flat->SetChecked(frmMain->Flat1->Checked());
        Tooltips->SetChecked(frmMain->Tooltips1->Checked());
        Text->SetChecked(frmMain->Text1->Checked());
    }
    // 7. The shortcuts, looked for where saving them would put them (the
    // folder made when missing, one level, as saving does).
    {
        // CoInitialize gives S_OK or S_FALSE when it succeeds, and either result needs a matching
        // CoUninitialize.
        const HRESULT init = CoInitialize(nullptr);
        IShellLinkA* link = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       reinterpret_cast<void**>(&link)))) {
            IPersistFile* file = nullptr;
            if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
                // A box is only ever checked here, when its link file loads; otherwise it keeps
                // its current state.
                for (auto [name, box] : {std::pair{"Start Menu", InclStart}, std::pair{"Desktop", InclDesk}}) {
                    const std::string dir = ShellFolder(name);
                    // An empty value names no folder: "\Bramble.lnk" would
                    // be whatever lies at the current drive's root.
                    if (dir.empty()) continue;
                    if (GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryA(dir.c_str(), nullptr);
                    const std::string lnk = AppendBackslash(dir) + "Bramble.lnk";
                    if (GetFileAttributesA(lnk.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
                    // IPersistFile::Load takes a wide path, hence the conversion.
                    if (SUCCEEDED(file->Load(Wide(lnk).c_str(), STGM_READ))) box->SetChecked(true);
                }
                file->Release();
            }
            link->Release();
        }
        if (SUCCEEDED(init)) CoUninitialize();
    }
    // 8. Columns.
    if (frmMain) {
        auto boxes = ColumnBoxes();
        TListColumns& cols = frmMain->ListView1->Columns();
        // Stops after eleven boxes or at the list's last column, whichever comes first; a width of
        // zero counts as hidden. For example, with five columns, boxes 0 to 3 follow columns 1 to
        // 4.
        for (int i = 0; i < 11 && i + 1 < cols.Count(); ++i) boxes[static_cast<size_t>(i)]->SetChecked(cols[i + 1]->Width() > 0);
    }
    // 9. The icon menu: every icon beside the program.
    PopupMenu20001->Items()->Clear();
    iconFiles_.clear();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*.ico").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::string path = folder + "\\" + fd.cFileName;
            // A file's name, not a command: no standard command's shortcut.
            auto* m = new TMenuItem2000(this);
            m->SetShortCut(0);
            m->SetCaption(MenuCaption(fd.cFileName));
            // The tag is taken before push_back, so it equals the path's position in iconFiles_.
            m->SetTag(static_cast<int>(iconFiles_.size()));
            iconFiles_.push_back(path);
            LoadIconPicture(path);
            // The menu leaves out a glyph's bottom-left colour: a key row
            // under the picture keeps an icon that fills its square.
            TBitmap& g = m->Bitmap();
            g.SetSize(16, 17);
            g.Canvas().Brush().SetColor(kKey);
            g.Canvas().FillRect(Rect(0, 0, 16, 17));
            g.Canvas().Draw(0, 0, Image2->Bitmap());
            m->OnClick = [this](TObject* s) { MyPopupHandler(s); };
            PopupMenu20001->Items()->Add(m);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
}

// Writes only when HasChanged is checked. Only the Settings fields and OnTop reach the registry
// here. The key is created when missing, and registry errors are swallowed, leaving the values in
// force in memory only.
void TfrmOptions::bttnOkClick(TObject*) {
    if (HasChanged->Checked()) {
        // In force from now on, stored or not. The temporary folder is
        // stored as typed: a folder that is not there yet may be made later.
        TakeSettings();
        const TOptionSettings& s = Settings;
        TRegistry reg;
        try {
            if (reg.OpenKey(SettingsOptionsKey, true)) {
                reg.WriteString("Viewer", s.Viewer);
                reg.WriteBool("OnTop", OnTop->Checked());
                reg.WriteString("tmpDir", s.TmpDir);
                reg.WriteBool("StartDefault", s.StartDefault);
                reg.WriteBool("StartLast", s.StartLast);
                reg.WriteBool("StartOther", s.StartOther);
                reg.WriteString("StartupFolder", s.StartupFolder);
            }
        } catch (const ERegistryException&) {
        }
    }
    // Closes with mrOk whether or not anything was stored.
    SetModalResult(mrOk);
}

void TfrmOptions::bttnCancelClick(TObject*) { SetModalResult(mrCancel); }

void TfrmOptions::bttnHelpClick(TObject*) { Application->HelpContext(610); }

}  // namespace bramble
