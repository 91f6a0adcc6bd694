/*
 * Decodes Reduce data in two layers. A table of follower sets comes first, one per byte from 255
 * down to 0, each a 6-bit count followed by that many bytes. Every later byte is then either a
 * literal or an index into the set of the byte before it. Those bytes drive a DLE state machine
 * that emits literals or copies matches from a 4096-byte ring, which is written to Out each time
 * it fills and once more at the end.
 */
#include "engine/codecs/unreduce.h"

#include <vector>

#include "engine/core/messages.h"

namespace bramble {

namespace {

constexpr uint8_t kDle = 144;
constexpr uint32_t kWindowSize = 4096;

// Bits of an index into a follower set of n bytes (n >= 1).
unsigned IndexBits(unsigned n) {
    // A set of 1 or 2 bytes takes 1 bit, 5 takes 3 bits, 32 takes 5 bits.
    unsigned bits = 1;
    while ((1u << bits) < n) ++bits;
    return bits;
}

}  // namespace

void Unreduce(TZipInput& In, TZipOutput& Out, int Factor) {
    TZipCommon& c = In.Owner();
    if (Factor < 1 || Factor > 4) ZipDecodeError(c, kUnsupportedMethod);

    uint8_t followers[256][32];
    uint8_t counts[256];
    for (int ch = 255; ch >= 0; --ch) {
        unsigned n = In.ZipGetBits(6);
        if (n > 32) ZipDecodeError(c, kBadBlock);  // a set holds at most 32 bytes
        counts[ch] = static_cast<uint8_t>(n);
        for (unsigned i = 0; i < n; ++i) followers[ch][i] = static_cast<uint8_t>(In.ZipGetBits(8));
    }

    // For Factor 2 the mask is 0x3F, so a first byte of 0x85 gives length 5 (8 bytes copied) and
    // distance (2 << 8) + b + 1.
    const unsigned lengthMask = 0xFFu >> Factor;
    std::vector<uint8_t> window(kWindowSize, 0);
    uint32_t pos = 0;
    int64_t left = Out.Expected();
    auto put = [&](uint8_t b) {
        window[pos++] = b;
        --left;
        if (pos == kWindowSize) {
            Out.Write(window.data(), kWindowSize);
            pos = 0;
        }
    };

    uint8_t last = 0;
    int state = 0;
    unsigned v = 0, length = 0;
    while (left > 0) {
        // The next byte, predicted from the one before it.
        uint8_t b;
        unsigned n = counts[last];
        if (n == 0 || In.ZipGetBits(1)) {
            b = static_cast<uint8_t>(In.ZipGetBits(8));
        } else {
            unsigned index = In.ZipGetBits(IndexBits(n));
            if (index >= n) ZipDecodeError(c, kBadBlock);
            b = followers[last][index];
        }
        // last follows every decoded byte, DLE and match bytes included, so prediction runs over
        // the coded stream rather than the output.
        last = b;

        switch (state) {
            case 0:
                if (b == kDle) state = 1;
                else put(b);
                break;
            case 1:
                if (b == 0) {
                    put(kDle);
                    state = 0;
                } else {
                    v = b;
                    length = v & lengthMask;
                    state = length == lengthMask ? 2 : 3;
                }
                break;
            case 2:
                length += b;
                state = 3;
                break;
            default: {
                uint32_t distance = ((v >> (8 - Factor)) << 8) + b + 1;
                // The ring starts zeroed, so a distance that reaches before the first byte copies
                // zeros.
                uint32_t from = (pos - distance) & (kWindowSize - 1);
                for (uint32_t k = length + 3; k > 0 && left > 0; --k) {
                    put(window[from]);
                    from = (from + 1) & (kWindowSize - 1);
                }
                state = 0;
                break;
            }
        }
    }
    Out.Write(window.data(), pos);
}

}  // namespace bramble
