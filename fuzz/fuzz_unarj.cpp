// The ARJ reader over arbitrary bytes: tested, and small inputs also
// extracted into a folder of their own (fuzz/reader_driver.h). Whatever the
// input, the reader must end with a message, never a crash or a hang, and
// write nothing outside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/readers/unarj.h"
#include "fuzz/reader_driver.h"

using namespace bramble;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunReader<TUnARJ>(
        "unarj", ".arj", data, size,
        // Garbled entries get a password; no second volume is there.
        [](TUnARJ& r) { r.OnGetPassword = [](TObject*, const std::string&, std::string& pw, bool&) { pw = "pw"; }; },
        // However the run ended, the password is the one given.
        [](TUnARJ& r) {
            if (!r.Password().empty() && r.Password() != "pw") std::abort();
        });
}
