// The gzip and compress reader over arbitrary bytes: tested always, and
// small inputs also extracted so a decompressed TAR goes on to the TAR
// reader. Whatever the input, the reader must end with a message, never a
// crash or a hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/messages.h"
#include "engine/readers/ungzip.h"
#include "engine/readers/untar.h"
#include "fuzz/reader_driver.h"

using namespace bramble;
using fuzz::Quiet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string base = fuzz::TempBase("gzip");
    static const std::string path = base + ".tar.gz";
    static const std::string outDir = base + ".out";
    if (!fuzz::WriteInput(path, data, size)) return 0;

    for (bool extract : {false, true}) {
        // Output is at most about a thousand times the input.
        if (extract && size > 2048) break;
        TUnGZIP r;
        TUnTAR tar;
        Quiet(r);
        Quiet(tar);
        r.SetUnTar(&tar);
        r.SetArchiveFile(path);
        r.FileSpec() = {"*.*"};
        r.SetExtractDir(outDir);
        fuzz::TestOrExtract(r, extract);
    }
    std::error_code ec;
    std::filesystem::remove_all(outDir, ec);
    return 0;
}
