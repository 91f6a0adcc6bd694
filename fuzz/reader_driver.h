// What the fuzz targets that run a reader over a file share: the input
// written to a file of the target's own, a reader that asks and tells
// nothing, and the run the reader targets (fuzz_unarc, fuzz_unzoo,
// fuzz_unbh, fuzz_unlha, fuzz_unarj) make of every input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/arctypes.h"
#include "engine/core/messages.h"
#include "engine/core/zipcommon.h"

namespace fuzz {

// /tmp/fuzz_NAME_PID: the stem of the files of one target's process.
inline std::string TempBase(const std::string& name) {
    return "/tmp/fuzz_" + name + "_" + std::to_string(getpid());
}

// The input as a file; false when it cannot be made.
inline bool WriteInput(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// No progress, and messages and the end of each entry go nowhere.
inline void Quiet(bramble::TZipCommon& c) {
    c.ProgressHook = nullptr;
    c.OnError = [](bramble::TObject*, const std::string&, const std::string&, const std::string&, int) {};
    c.OnEnd = [](bramble::TObject*, const std::string&, bool) {};
}

// Extracts with Extract, else tests; a message the reader raises ends the
// run like any other.
template <class TReader>
void TestOrExtract(TReader& r, bool extract) {
    try {
        if (extract)
            r.Extract();
        else
            r.Test();
    } catch (const bramble::E_RAISE&) {
    }
}

// A reader of one kind whatever the bytes are. Detection would turn most
// inputs away before the reader sees them: Force(), called by RunReader
// right after the archive is named, sets the kind, so the walk and the
// decoders get every input.
template <class TReader, bramble::TArcType Kind>
class Forced : public TReader {
public:
    void Force() {
        if (this->arcType_ != Kind) {
            this->arcType_ = Kind;
            this->arcOffset_ = 1;
        }
    }
};

// A target's hook that adds nothing.
struct NoHook {
    void operator()(bramble::TZipCommon&) const {}
};

// The reader targets' run over one input: the input is written to
// /tmp/fuzz_NAME_PID.EXT, tested, and when it is at most 4 KB also
// extracted into a folder of its own. Each run has a fresh TReader, quiet,
// told every entry ("*.*"), the folder, and to overwrite without asking;
// then Setup(reader) adds the target's own settings. A run stops after
// 4 MB of output: an entry may claim gigabytes that a few bytes of code
// produce. Check(reader) asserts what the target wants after each run,
// however it ended. Whatever the input, the reader must end with a
// message, never a crash or a hang, and write nothing outside the folder:
// output goes one level down (.out/in), and anything written beside it
// aborts the process.
template <class TReader, class Setup = NoHook, class Check = NoHook>
int RunReader(const std::string& name, const std::string& ext, const uint8_t* data, size_t size,
              Setup setup = {}, Check check = {}) {
    using namespace bramble;
    const std::string base = TempBase(name);
    const std::string path = base + ext;
    const std::string outer = base + ".out";
    const std::string outDir = outer + "/in";
    if (!WriteInput(path, data, size)) return 0;

    for (bool extract : {false, true}) {
        if (extract && size > 4096) break;
        TReader r;
        Quiet(r);
        r.SetArchiveFile(path);
        if constexpr (requires { r.Force(); }) r.Force();
        r.FileSpec() = {"*.*"};
        r.SetExtractDir(outDir);
        r.SetConfirmOverwrites(false);
        setup(r);
        int64_t written = 0;
        TWriteHook write = r.ExtractWriteHook;
        r.ExtractWriteHook = [&](TStream* s, bool isData, int64_t n, int k, bool d, const uint8_t* b) -> int64_t {
            written += n;
            if (written > (int64_t{4} << 20)) throw E_RAISE(25400);
            return write(s, isData, n, k, d, b);
        };
        TestOrExtract(r, extract);
        check(r);
    }
    // Names from the archive must not lead out of the folder.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(outer, ec))
        if (e.path().filename() != "in") std::abort();
    std::filesystem::remove_all(outer, ec);
    return 0;
}

}  // namespace fuzz
