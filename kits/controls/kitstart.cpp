#include <windows.h>

#include <string>

#include "kits/controls/utils.h"
#include "ui/forms.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace bramble {

namespace {
bool g_four_digit_year = false;
}  // namespace

void InitControlsKit() {
    static bool done = false;
    if (done || !Screen) return;
    done = true;
    // The kit's own cursors, from the module it is linked into.
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
    if (HCURSOR h = LoadCursorA(module, "VQ_HANDCUR")) Screen->SetCursors(crVqHand, h);
    if (HCURSOR h = LoadCursorA(module, "VQ_DRAGCUR")) Screen->SetCursors(crVqDrag, h);
    char fmt[80] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, fmt, sizeof fmt))
        g_four_digit_year = UpperCase(fmt).find("YYYY") != std::string::npos;
}

bool FourDigitYear() { return g_four_digit_year; }

namespace {
// The cursors and the date setting are there from start-up, before any of
// the kit's controls is made: forms may name crVqHand on their own.
[[maybe_unused]] const bool g_registered = (RunAtStart(InitControlsKit), true);
}  // namespace

}  // namespace bramble
