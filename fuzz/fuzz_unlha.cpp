// The LHA reader over arbitrary bytes: tested, and small inputs also
// extracted into a folder of their own (fuzz/reader_driver.h). Whatever the
// input, the reader must end with a message, never a crash or a hang, and
// write nothing outside that folder.
#include <cstddef>
#include <cstdint>

#include "engine/readers/unlha.h"
#include "fuzz/reader_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunReader<bramble::TUnLHA>("unlha", ".lzh", data, size);
}
