/*
 * Decodes ARJ's fast method, an LZ77 stream of unary-prefixed codes, into a 26624-byte window that
 * Flush empties whenever it fills. ArjDecodeFast builds the decoder through NewCoder and returns
 * what Run gives. Decode reads items until the unpacked size is reached; each item is either a
 * literal or a length and position copied from the window.
 */
#include "engine/codecs/arjfast.h"

#include <bit>
#include <cstring>

#include "engine/codecs/lzhbase.h"
#include "engine/codecs/lzhbits.h"
#include "engine/codecs/zipmethod.h"
#include "engine/core/messages.h"

namespace bramble {

namespace {

constexpr int64_t kWindow = 26624;
constexpr int kMaxLengthOnes = 7;
constexpr int kFirstPositionWidth = 9;
constexpr int kLastPositionWidth = 13;

class TFastDecoder final : public TLzhDecoderBase {
public:
    TFastDecoder(TZipCommon& Owner, TStream* Input, TStream* Output, int64_t PackedSize, int64_t UnpackedSize,
                 bool Garbled, int64_t ArchiveTotal)
        : TLzhDecoderBase(Owner, Output, 32, UnpackedSize, ArchiveTotal, kWindow),
          in_(Owner, Input, PackedSize, Garbled) {}

private:
    void Decode() override {
        uint8_t* const w = window_.data();
        int64_t produced = 0;
        while (produced < unpacked_) {
            // An item takes at most 7 + 7 + 4 + 13 bits.
            if (in_.Count() < 32) in_.Refill();
            uint64_t bits = in_.Bits();
            // The length is a run of n leading ones (at most 7), ended by a zero unless it reaches
            // 7, then n bits, so length = 2^n - 1 + value. For example, bits 110 01 give n = 2 and
            // length 3 + 1 = 4, a copy of 6 bytes. A lone 0 gives length 0, which is a literal.
            int n = std::countl_one(bits);
            if (n > kMaxLengthOnes) n = kMaxLengthOnes;
            int used = n + (n < kMaxLengthOnes);
            bits <<= used;
            uint32_t length = (1u << n) - 1;
            if (n > 0) {
                length += static_cast<uint32_t>(bits >> (64 - n));
                bits <<= n;
                used += n;
            }
            if (length == 0) {
                // A literal is the 8 bits after the length code.
                w[pos_++] = static_cast<uint8_t>(bits >> 56);
                in_.Drop(used + 8);
                ++produced;
                if (pos_ == kWindow) Flush();
                continue;
            }
            int width = kFirstPositionWidth;
            uint32_t position = 0;
            // Each leading one adds 2^width and widens the field by one bit, from 9 up to 13, and
            // the ending zero is only there below 13. For example, bits 1, 0 and then ten bits v
            // give position 512 + v.
            while (width < kLastPositionWidth && (bits >> 63) != 0) {
                position += 1u << width;
                ++width;
                bits <<= 1;
                ++used;
            }
            if (width < kLastPositionWidth) {
                bits <<= 1;  // the zero bit that ended the run
                ++used;
            }
            position += static_cast<uint32_t>(bits >> (64 - width));
            in_.Drop(used + width);

            const int64_t distance = int64_t{position} + 1;
            if (distance > produced) Fault(kBadHuffmanCode);  // before the first byte of the output
            int64_t count = int64_t{length} + 2;
            // The copy is clipped to what the unpacked size leaves.
            if (count > unpacked_ - produced) count = unpacked_ - produced;
            produced += count;
            int64_t from = pos_ - distance;
            if (from < 0) from += kWindow;
            // memcpy is used only when neither end wraps, the write stays below the window's end
            // so no flush is due, and the ranges cannot overlap. Otherwise the byte loop runs;
            // with distance 1 it repeats one byte count times.
            if (pos_ + count < kWindow && from + count <= kWindow && distance >= count) {
                std::memcpy(w + pos_, w + from, static_cast<size_t>(count));
                pos_ += count;
                continue;
            }
            while (count-- > 0) {
                w[pos_++] = w[from++];
                if (from == kWindow) from = 0;
                if (pos_ == kWindow) Flush();
            }
        }
    }

    TLzhBitInput in_;
};

}  // namespace

bool ArjDecodeFast(TZipCommon& Owner, TStream* Input, TStream* Output, int64_t PackedSize, int64_t UnpackedSize,
                   bool Garbled, int64_t ArchiveTotal) {
    return NewCoder<TFastDecoder>(Owner, Owner, Input, Output, PackedSize, UnpackedSize, Garbled, ArchiveTotal)->Run();
}

}  // namespace bramble
