// The command line: how the arguments split into the switch and the path,
// and the long form of the path.
#include <windows.h>

#include "app/forms/main_private.h"

namespace bramble {

namespace {

std::vector<std::string>& ArgStore() {
    static std::vector<std::string> args;
    return args;
}

bool IsUncRoot(const std::string& p) {
    if (!IsUNCPath(p)) return false;
    size_t a = p.find('\\', 2);
    if (a == std::string::npos) return true;
    size_t b = p.find('\\', a + 1);
    return b == std::string::npos || b + 1 == p.size();
}

// The name a search found, in the ANSI form the rest of the program uses.
// A long name the code page cannot hold would come back with look-alike
// letters (a Greek capital omega as a Latin "O"), naming another file or
// none: then the name as given, which found this file and so is its short
// form, is kept.
std::string FoundName(const WIN32_FIND_DATAW& Found, const std::string& Given) {
    const std::wstring wide = Found.cFileName;
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return Given;
    std::string ansi(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), ansi.data(), n, nullptr, nullptr);
    const int back = MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, nullptr, 0);
    std::wstring again(static_cast<size_t>(back > 0 ? back : 0), L'\0');
    if (back > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), n, again.data(), back);
    return again == wide ? ansi : Given;
}

std::string ExpandLongPathPart(const std::string& Path) {
    const std::string dir = ExtractFileDir(Path);
    if (dir == Path) return Path.substr(0, Path.size() - 1);
    if (IsUncRoot(Path) || Path.empty()) return Path;
    if (Path.find_first_of("*?") != std::string::npos)
        throw Exception(Format("Path %s does not exist!", Path.c_str()));
    // Searched in wide text, so the long name is seen as stored.
    const int n = MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, Path.c_str(), -1, wide.data(), n);
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(wide.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) throw Exception(Format("Path %s does not exist!", Path.c_str()));
    FindClose(h);
    return ExpandLongPathPart(dir) + "\\" + FoundName(fd, ExtractFileName(Path));
}

}  // namespace

void SetCommandLineArguments(std::vector<std::string> Args) { ArgStore() = std::move(Args); }
const std::vector<std::string>& CommandLineArguments() { return ArgStore(); }

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> out;
    for (int i = 1; i < __argc; ++i) out.emplace_back(__argv[i]);
    return out;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& Args) {
    TCommandLine r;
    if (Args.empty()) return r;
    r.Switch = "none";
    for (const std::string& a : Args) {
        if (a.find('/') != std::string::npos)
            r.Switch = a;
        else
            r.Path += a + " ";
    }
    while (!r.Path.empty() && r.Path.back() == ' ') r.Path.pop_back();
    return r;
}

std::string ExpandLongPath(const std::string& Path) {
    std::string p = Path;
    bool slash = !p.empty() && p.back() == '\\';
    if (slash) p.pop_back();
    if (!p.empty()) {
        char buf[MAX_PATH * 2];
        DWORD n = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
        if (n > 0 && n < sizeof buf) p.assign(buf, n);
    }
    std::string r = ExpandLongPathPart(p);
    if (slash) r += "\\";
    return r;
}

std::string PathWithoutExtension(const std::string& Path) {
    const std::string name = ExtractFileName(Path);
    std::string r = Path;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) r.resize(Path.size() - (name.size() - dot));
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

std::string AddArchiveName(const std::string& Path) {
    std::string name = ExtractFileName(Path);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return ExtractFilePath(Path) + name + ".zip";
}

}  // namespace bramble
