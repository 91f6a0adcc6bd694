/*
 * Starts a command line as a process of its own and, while it runs, polls every 100 ms for a
 * visible dialog box of that process, reads its static texts and answers it with IDOK. FindBox and
 * CollectText are enumeration callbacks that share one Found record through their LPARAM. The set
 * of answered boxes keeps a box that is slow to close from being read twice. ProgramPath turns a
 * Linux build path into Wine's Z: form.
 */
#include "support/programrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace bramble::test {

namespace {

struct Found {
    DWORD pid;
    std::vector<std::string> texts;
    HWND box = nullptr;
    // Boxes answered already, which may take a while to go on a busy
    // machine: each is read once.
    const std::set<HWND>* answered = nullptr;
};

BOOL CALLBACK CollectText(HWND c, LPARAM p) {
    char text[512] = {};
    GetWindowTextA(c, text, sizeof text);
    char cls[64] = {};
    GetClassNameA(c, cls, sizeof cls);
    // Only non-empty Static children are kept, so button captions are left out.
    if (std::string(cls) == "Static" && text[0]) reinterpret_cast<Found*>(p)->texts.push_back(text);
    return TRUE;
}

// A visible dialog box of the process: its texts.
BOOL CALLBACK FindBox(HWND w, LPARAM p) {
    auto* fd = reinterpret_cast<Found*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64] = {};
    GetClassNameA(w, cls, sizeof cls);
    if (pid != fd->pid || std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
    if (fd->answered && fd->answered->count(w)) return TRUE;
    fd->box = w;
    EnumChildWindows(w, CollectText, p);
    // FALSE stops EnumWindows at the first unanswered box, so each poll reads one box.
    return FALSE;
}

}  // namespace

std::string ProgramPath() {
    std::string p = BRAMBLE_PROGRAM_DEFAULT;
    // For example "/a/b" becomes "Z:\a\b"; any other path is returned as it is.
    if (!p.empty() && p[0] == '/') {
        std::replace(p.begin(), p.end(), '/', '\\');
        p = "Z:" + p;
    }
    return p;
}

std::vector<std::string> RunAnswering(const std::string& CommandLine, DWORD& ExitCode) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into its command line, so it gets a writable copy.
    std::vector<char> line(CommandLine.begin(), CommandLine.end());
    line.push_back('\0');
    std::vector<std::string> boxes;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << CommandLine;
        return boxes;
    }
    std::set<HWND> answered;
    // 600 polls with a 100 ms wait each give one minute at most; the wait also paces the polling.
    for (int waited = 0; waited < 60000; waited += 100) {
        if (WaitForSingleObject(pi.hProcess, 100) == WAIT_OBJECT_0) break;
        Found found{pi.dwProcessId, {}, nullptr, &answered};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&found));
        if (found.box) {
            answered.insert(found.box);
            for (auto& t : found.texts) boxes.push_back(t);
            PostMessageA(found.box, WM_COMMAND, IDOK, 0);
        }
    }
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "bramble.exe did not end: " << CommandLine;
        // The exit code then read is 99.
        TerminateProcess(pi.hProcess, 99);
    }
    GetExitCodeProcess(pi.hProcess, &ExitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return boxes;
}

}  // namespace bramble::test
