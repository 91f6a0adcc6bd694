// What the benchmarks that time our readers against peer programs share
// (arc_bench, arj_bench, lha_bench): their arguments, their data written to
// a scratch folder, the peers run as shell commands, a wall clock, and our
// reader run as the program runs it. Linux only: the peers are Debian's.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "engine/core/zipcommon.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// Wall time since T0: the peers are processes of their own.
inline double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// NAME [runs] [text-MB]: runs at least 1 (3 when not given), and the size
// of the text corpus in MB (TextMB when not given).
struct PeerArgs {
    int runs;
    size_t textMB;
};

inline PeerArgs ReadPeerArgs(int argc, char** argv, size_t textMB) {
    return {argc > 1 ? std::max(1, std::atoi(argv[1])) : 3, argc > 2 ? size_t(std::atoi(argv[2])) : textMB};
}

// Exit status of a shell command, its output thrown away.
inline int Run(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether every tool is on the PATH; if one is not, Message goes to stderr.
inline bool Needs(std::initializer_list<const char*> tools, const char* message) {
    for (const char* tool : tools) {
        if (Run(std::string("command -v ") + tool) != 0) {
            std::fprintf(stderr, "%s\n", message);
            return false;
        }
    }
    return true;
}

inline void WriteFile(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A folder of its own in the temporary folder, NAME_PID, made at once and
// removed with all it holds however the benchmark ends.
struct Scratch {
    std::filesystem::path path;
    explicit Scratch(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// One file of the data the benchmarks pack: its name and its bytes.
struct Corpus {
    const char* name;
    Bytes data;
};

// "text" (C++ headers, TextMB MB) and "binary" (the cmake binary), and
// with Both a third, "both", the two together.
inline std::vector<Corpus> Corpora(size_t textMB, bool both) {
    std::vector<Corpus> c = {{"text", CollectText(textMB << 20)}, {"binary", BinarySample()}};
    if (both) {
        Bytes all = c[0].data;
        all.insert(all.end(), c[1].data.begin(), c[1].data.end());
        c.push_back({"both", std::move(all)});
    }
    return c;
}

// Writes each corpus into Dir under its name; the bytes of them all.
inline int64_t WriteCorpora(const std::filesystem::path& dir, const std::vector<Corpus>& corpora) {
    int64_t total = 0;
    for (const Corpus& c : corpora) {
        WriteFile(dir / c.name, c.data);
        total += int64_t(c.data.size());
    }
    return total;
}

// Whether Dir holds the corpora as they were, under their own names or,
// with AnyCase, under whatever case the tool gave them.
inline bool Same(const std::filesystem::path& dir, const std::vector<Corpus>& corpora, bool anyCase = false) {
    for (const Corpus& c : corpora) {
        if (!anyCase) {
            if (ReadFile(dir / c.name) != c.data) return false;
            continue;
        }
        bool found = false;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string n = e.path().filename().string();
            for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (n == c.name) found = ReadFile(e.path()) == c.data;
        }
        if (!found) return false;
    }
    return true;
}

// Our reader over Archive, quiet, every entry: extracted into Out without
// asking, or with no Out tested. The count of entries that passed their
// check value.
template <class TReader>
int OurRun(const std::filesystem::path& archive, const std::filesystem::path& out = {}) {
    using namespace bramble;
    TReader r;
    r.ProgressHook = nullptr;
    int passed = 0;
    r.OnEnd = [&](TObject*, const std::string&, bool pass) { passed += pass; };
    r.OnError = [](TObject*, const std::string&, const std::string&, const std::string&, int) {};
    r.SetArchiveFile(archive.string());
    r.FileSpec() = {"*.*"};
    if (out.empty()) {
        r.Test();
    } else {
        r.SetExtractDir(out.string());
        r.SetConfirmOverwrites(false);
        r.Extract();
    }
    return passed;
}

}  // namespace bench
