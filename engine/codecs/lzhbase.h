// What the decoders of the LZH family share around their own coding loop:
// -lh1- (lzhuf), the static-Huffman family (lzhdecode) and ARJ's method 4
// (arjfast). The decoded bytes gather in a window (for -lh1-, a block of
// output beside its ring) and go out through the owner's ExtractWriteHook
// with the entry's check kind, a cancel and progress looked at after each
// write. A damaged stream is reported once and fails the entry; data that
// ends early (TLzhTruncated) is said as kShortRead rather than left to the check
// value. Each decoder keeps only its own format's coding.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/zipcommon.h"

namespace bramble {

class TLzhDecoderBase {
public:
    virtual ~TLzhDecoderBase() = default;
    TLzhDecoderBase(const TLzhDecoderBase&) = delete;
    TLzhDecoderBase& operator=(const TLzhDecoderBase&) = delete;

    // Decodes the entry. True when the stream decoded to its end; False
    // when the data was found damaged or ended early: the fault was
    // reported through the owner's RaiseError (so OnError fired), the
    // output decoded up to it has been written. A failing write (kWriteFailed)
    // and a cancel (kUserAborted) pass out as E_RAISE.
    bool Run();

protected:
    // CrcKind: the check value the write hook keeps over the output.
    // WindowSize: the bytes window_ holds, written out whenever it is full.
    TLzhDecoderBase(TZipCommon& Owner, TStream* Output, int CrcKind, int64_t UnpackedSize, int64_t ArchiveTotal,
                    int64_t WindowSize);

    // The decoder's own loop: unpacked_ bytes into window_ at pos_, Flush
    // whenever it is full.
    virtual void Decode() = 0;
    // Reports Code once; the entry then fails. A cancel that turned the
    // message into kUserAborted ends the run instead.
    [[noreturn]] void Fault(int Code);
    // Writes the first pos_ bytes of window_ and starts it again at 0.
    void Flush();

    TZipCommon& owner_;
    const int64_t unpacked_;  // the entry's size, never below 0
    std::vector<uint8_t> window_;
    int64_t pos_ = 0;

private:
    TStream* output_;
    int crcKind_;
    int64_t archiveTotal_;
    int64_t written_ = 0;
};

}  // namespace bramble
