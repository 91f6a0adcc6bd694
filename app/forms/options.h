// The Options dialog: the program's settings on five pages (general,
// folders, toolbar, view, associations). It lives from start-up to the end
// and keeps the viewer, start-up folder and temporary folder in force,
// which the rest of the program reads; each show puts those into its
// controls and refreshes the other pages from the registry, the shell
// folders and the main window.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kits/controls/comboedit.h"
#include "kits/menu/popupmenu.h"
#include "kits/toolbar/button.h"
#include "ui/comctrls.h"
#include "ui/forms.h"
#include "ui/menus.h"
#include "ui/stdctrls.h"

namespace bramble {

// The archive extensions the dialog associates, in the order of all
// per-extension work.
inline constexpr int OptionsExtCount = 16;
inline constexpr std::array<const char*, OptionsExtCount> OptionsExtensions = {
    "zip", "cab", "zoo", "arj", "lha", "lzh", "rar", "arc", "tar", "gz", "enc", "uue", "xxe", "z", "ace", "jar"};

// Default widths that a column hidden by the dialog gets back when it is
// shown again (columns 1 to 11 of the entry list).
inline constexpr std::array<int, 11> OptionsColumnDefaults = {70, 70, 38, 90, 70, 58, 100, 50, 40, 200, 150};

// Where the dialog goes: 18 pixels right of and below the main window, kept
// clear of a taskbar docked on any edge (Taskbar null: there is none) and
// on the screen.
TPoint PlaceOptionsRect(int MainLeft, int MainTop, int DialogWidth, int DialogHeight, int ScreenWidth,
                        int ScreenHeight, const TRect* Taskbar);

// The user's "Desktop" or "Start Menu" folder as the shell records it
// under the current user's Explorer "Shell Folders" key; empty when the
// value is missing or empty.
std::string ShellFolder(const std::string& Name);

// What the dialog's viewer, start-up folder and temporary-folder controls
// stand for while it is closed: read at start-up and taken from the
// controls only when OK confirms a change, so a cancelled change reaches
// no command.
struct TOptionSettings {
    std::string Viewer;  // as typed: a command line may follow the program
    bool StartDefault = true;
    bool StartLast = false;
    bool StartOther = false;
    std::string StartupFolder;
    // The one chosen, which takes effect at the next start.
    std::string TmpDir;
};

class TfrmOptions : public TForm {
public:
    explicit TfrmOptions(TComponent* AOwner);
    ~TfrmOptions() override;

    TPageControl* PageControl1;
    TTabSheet *General, *Folders, *ToolBarTab, *ViewTab, *AssociateTab;
    // General
    TCheckBox *ShellExt, *InclStart, *InclDesk, *OnTop;
    TLabel* lblViewer;
    TFilenameEdit* ViewProgram;
    // Folders
    TRadioButton *RadioDefault, *RadioLastOpen, *RadioOther;
    TDirectoryEdit* StartupFolder;
    TDirectoryEdit* tmpDir;
    // ToolBar
    TCheckBox *Flat, *Tooltips, *Text;
    // View: Name, then columns 1 to 11 in order.
    TCheckBox *Name, *Size, *ChkPacked, *Ratio, *Folder, *Modified, *Method, *FileType, *Offset, *Encrypted,
        *VolumeID, *Comment;
    TCheckBox *FullRowSelect, *Showgrid;
    // Associate: one box and one icon button per extension, in the order of
    // OptionsExtensions.
    std::array<TCheckBox*, OptionsExtCount> CheckBoxes{};
    std::array<TToolbarButton97*, OptionsExtCount> ToolbarButtons{};
    TButton *ToolbarButtonAll, *ToolbarButtonNone;
    TImage *Image1, *Image2;
    // The form's own
    TButton *bttnOk, *bttnCancel, *bttnHelp;
    TCheckBox* HasChanged;
    TPopupMenu2000* PopupMenu20001;

    // In force; see TOptionSettings.
    TOptionSettings Settings;
    // The extension whose button was pressed last, in upper case; the icon
    // menu's choice goes to its button.
    std::string IconTargetExt;

    // The eleven column boxes, column 1 first.
    std::array<TCheckBox*, 11> ColumnBoxes() const;
    // The box and button of an extension ("zip" or "ZIP"); null when none.
    TCheckBox* CheckBoxOf(const std::string& Ext) const;
    TToolbarButton97* ToolbarButtonOf(const std::string& Ext) const;
    // The controls := Settings, and back.
    void ShowSettings();
    void TakeSettings();

    void FormShow(TObject* Sender);
    void bttnOkClick(TObject* Sender);
    void bttnCancelClick(TObject* Sender);
    void bttnHelpClick(TObject* Sender);
    void MyPopupHandler(TObject* Sender);

    // Each marks the dialog changed, and does no more.
    void ShellExtClick(TObject* Sender);
    void InclStartClick(TObject* Sender);
    void InclDeskClick(TObject* Sender);
    void OnTopClick(TObject* Sender);
    void ViewProgramChange(TObject* Sender);
    void RadioDefaultClick(TObject* Sender);
    void RadioLastOpenClick(TObject* Sender);
    void RadioOtherClick(TObject* Sender);
    void StartupFolderChange(TObject* Sender);
    void tmpDirChange(TObject* Sender);
    void FlatClick(TObject* Sender);
    void TooltipsClick(TObject* Sender);
    void TextClick(TObject* Sender);
    void SizeClick(TObject* Sender);
    void ChkPackedClick(TObject* Sender);
    void RatioClick(TObject* Sender);
    void FolderClick(TObject* Sender);
    void ModifiedClick(TObject* Sender);
    void MethodClick(TObject* Sender);
    void FileTypeClick(TObject* Sender);
    void OffsetClick(TObject* Sender);
    void EncryptedClick(TObject* Sender);
    void VolumeIDClick(TObject* Sender);
    void CommentClick(TObject* Sender);
    void FullRowSelectClick(TObject* Sender);
    void ShowgridClick(TObject* Sender);
    // An extension's box: its button is enabled exactly when it is checked.
    void CheckBoxZIPClick(TObject* Sender);
    void CheckBoxCABClick(TObject* Sender);
    void CheckBoxZOOClick(TObject* Sender);
    void CheckBoxARJClick(TObject* Sender);
    void CheckBoxLHAClick(TObject* Sender);
    void CheckBoxLZHClick(TObject* Sender);
    void CheckBoxRARClick(TObject* Sender);
    void CheckBoxARCClick(TObject* Sender);
    void CheckBoxTARClick(TObject* Sender);
    void CheckBoxGZClick(TObject* Sender);
    void CheckBoxENCClick(TObject* Sender);
    void CheckBoxUUEClick(TObject* Sender);
    void CheckBoxXXEClick(TObject* Sender);
    void CheckBoxZClick(TObject* Sender);
    void CheckBoxACEClick(TObject* Sender);
    void CheckBoxJARClick(TObject* Sender);
    // An extension's icon button: IconTargetExt := the extension; the
    // button's drop-down then opens the icon menu.
    void ToolbarButtonZIPClick(TObject* Sender);
    void ToolbarButtonCABClick(TObject* Sender);
    void ToolbarButtonZOOClick(TObject* Sender);
    void ToolbarButtonARJClick(TObject* Sender);
    void ToolbarButtonLHAClick(TObject* Sender);
    void ToolbarButtonLZHClick(TObject* Sender);
    void ToolbarButtonRARClick(TObject* Sender);
    void ToolbarButtonARCClick(TObject* Sender);
    void ToolbarButtonTARClick(TObject* Sender);
    void ToolbarButtonGZClick(TObject* Sender);
    void ToolbarButtonENCClick(TObject* Sender);
    void ToolbarButtonUUEClick(TObject* Sender);
    void ToolbarButtonXXEClick(TObject* Sender);
    void ToolbarButtonZClick(TObject* Sender);
    void ToolbarButtonACEClick(TObject* Sender);
    void ToolbarButtonJARClick(TObject* Sender);
    void ToolbarButtonAllClick(TObject* Sender);
    void ToolbarButtonNoneClick(TObject* Sender);
    // The icon file each item of the icon menu stands for, by the item's
    // Tag.
    const std::vector<std::string>& IconFiles() const { return iconFiles_; }

private:
    void BuildGeneral();
    void BuildFolders();
    void BuildToolbarPage();
    void BuildView();
    void BuildAssociate();
    void Changed() { HasChanged->SetChecked(true); }
    // What the two per-extension families share.
    void ExtensionBoxClicked(const char* Ext);
    void IconButtonClicked(const char* Ext);
    // Loads the icon into Image1 and its 16-by-16 picture into Image2; a
    // file that does not load gives a blank picture. False then.
    bool LoadIconPicture(const std::string& IconFile);
    // Gives the button Image2's picture with its drop-down arrow.
    void SetButtonGlyph(TToolbarButton97* Button);
    std::vector<std::string> iconFiles_;
};

extern TfrmOptions* frmOptions;

}  // namespace bramble
