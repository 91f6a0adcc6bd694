/*
 * Helps the controls tests answer a dialog box this thread shows, and work in a temporary folder
 * that is removed with its contents. AnswerNextDialog gives WhenReady two things: a test for a
 * visible dialog of the current thread, and an action. The action finds that dialog again, lets
 * Inspect look at it and posts the button's command, so it must be set up before the call that
 * runs the dialog.
 */
#include "controls_support.h"

#include <shellapi.h>

#include <vector>

#include "ui/ui_support.h"

namespace bramble::test {

namespace {
struct DialogSearch {
    bool shown;
    HWND found = nullptr;
};

BOOL CALLBACK FindDialog(HWND h, LPARAM l) {
    auto* s = reinterpret_cast<DialogSearch*>(l);
    char cls[32] = {};
    GetClassNameA(h, cls, sizeof cls);
    // "#32770" is the class name of standard dialog boxes; with shown false, a hidden dialog also
    // matches.
    if (std::string(cls) == "#32770" && (!s->shown || IsWindowVisible(h))) {
        s->found = h;
        return FALSE;
    }
    return TRUE;
}

// A dialog box of this thread; with Shown, only one on screen.
HWND ThreadDialog(bool Shown) {
    DialogSearch s{Shown};
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&s));
    return s.found;
}
}  // namespace

void AnswerNextDialog(int Id, std::function<void(HWND)> Inspect) {
    WhenReady([] { return ThreadDialog(true) != nullptr; }, [Id, Inspect = std::move(Inspect)] {
        HWND dlg = ThreadDialog(true);
        if (!dlg) {
            ADD_FAILURE() << "no dialog box came on screen to answer " << Id;
            // One still coming up is ended all the same, not waited for.
            dlg = ThreadDialog(false);
            if (!dlg) return;
        }
        if (Inspect) Inspect(dlg);
        PostMessageA(dlg, WM_COMMAND, static_cast<WPARAM>(Id), 0);
    });
}

TempDir::TempDir() {
    char tmp[MAX_PATH] = {}, name[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    GetTempFileNameA(tmp, "ctl", 0, name);
    // The call makes an empty file with a unique name; deleting it lets a folder take that name.
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    path_ = name;
}

TempDir::~TempDir() {
    // SHFileOperation wants a list ended by two NULs.
    std::vector<char> from(path_.begin(), path_.end());
    from.push_back(0);
    from.push_back(0);
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.data();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationA(&op);
}

std::string TempDir::File(const std::string& Relative) {
    std::string full = path_ + "\\" + Relative;
    // Makes each folder on the way, e.g. "a\b\f.txt" makes a, then a\b; starting past path_ skips
    // the separators inside path_.
    for (size_t i = path_.size() + 1; i < full.size(); ++i)
        if (full[i] == '\\') CreateDirectoryA(full.substr(0, i).c_str(), nullptr);
    HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return full;
}

}  // namespace bramble::test
