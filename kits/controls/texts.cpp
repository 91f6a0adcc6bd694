#include "kits/controls/texts.h"

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace bramble {

std::string ControlsKitText(unsigned Id) {
    // The module the kit is linked into holds its string table.
    char buffer[256];
    const int n = LoadStringA(reinterpret_cast<HINSTANCE>(&__ImageBase), Id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace bramble
