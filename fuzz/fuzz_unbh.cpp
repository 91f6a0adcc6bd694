// The BH reader over arbitrary bytes: tested, and small inputs also
// extracted into a folder of their own (fuzz/reader_driver.h). Whatever the
// input, the reader must end with a message, never a crash or a hang, and
// write nothing outside that folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/readers/unbh.h"
#include "fuzz/reader_driver.h"

using namespace bramble;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunReader<TUnBH>("unbh", ".bh", data, size, [](TUnBH& r) {
        // The seeds' encrypted entries use this password; the event is
        // asked about the others.
        r.SetPasswords({"fuzz"});
        r.OnGetPassword = [](TObject*, const std::string&, std::string& pw, bool&) { pw = "fuzz"; };
    });
}
