// bramble.exe run as a user's shell runs it: a command line started as a
// process of its own, every message box it shows read and answered OK.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bramble::test {

// bramble.exe of this build, in the platform's path form.
std::string ProgramPath();

// Runs the whole command line and waits (a minute at most) for the process
// to end; the texts of the boxes it showed, in order. A start that fails or
// a process that does not end is a test failure.
std::vector<std::string> RunAnswering(const std::string& CommandLine, DWORD& ExitCode);

}  // namespace bramble::test
