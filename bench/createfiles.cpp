// The floor for extracting into one folder on Windows (and under Wine): a
// program that does nothing but make the files, each with one CreateFileW
// (CREATE_NEW), one WriteFile, SetFileTime on the handle and CloseHandle.
//
//   createfiles DIR LIST
//
// LIST has one file a line, "SIZE NAME"; the files are made in DIR (which
// must exist) in that order, filled with 'x'. Prints the files made and
// the milliseconds the making took; the exit code is 1 when one failed.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(w.size() - 1);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: createfiles DIR LIST\n");
        return 2;
    }
    struct Item {
        std::wstring name;
        DWORD size;
    };
    std::vector<Item> items;
    std::ifstream list(argv[2]);
    DWORD largest = 0;
    for (std::string line; std::getline(list, line);) {
        std::istringstream in(line);
        unsigned long size = 0;
        std::string name;
        if (!(in >> size >> name)) continue;
        items.push_back({Wide(std::string(argv[1]) + "\\" + name), static_cast<DWORD>(size)});
        if (size > largest) largest = static_cast<DWORD>(size);
    }
    const std::vector<char> data(largest + 1, 'x');
    FILETIME stamp;
    SYSTEMTIME st{2001, 2, 6, 3, 4, 5, 6, 0};
    SystemTimeToFileTime(&st, &stamp);

    const auto start = std::chrono::steady_clock::now();
    int made = 0;
    for (const Item& it : items) {
        HANDLE h = CreateFileW(it.name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) break;
        DWORD put = 0;
        const bool ok = WriteFile(h, data.data(), it.size, &put, nullptr) && put == it.size &&
                        SetFileTime(h, nullptr, nullptr, &stamp);
        if (!CloseHandle(h) || !ok) break;
        ++made;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("made %d of %zu files in %lld ms\n", made, items.size(), static_cast<long long>(ms.count()));
    return made == static_cast<int>(items.size()) ? 0 : 1;
}
