/*
 * Runs a decoder's Decode and turns how it ends into a result: a reported fault or data that ends
 * early writes out the window and returns false, and a clean end writes it and returns true. Flush
 * sends the filled part of the window through the owner's write hook, then checks for a cancel and
 * reports progress.
 */
#include "engine/codecs/lzhbase.h"

#include "engine/codecs/lzhbits.h"
#include "engine/codecs/zipmethod.h"
#include "engine/core/messages.h"

namespace bramble {

namespace {

// Thrown inside the decoder for a damaged stream once the fault has been
// reported; the decoder flushes what it has and the entry fails.
struct TDataFault {};

}  // namespace

TLzhDecoderBase::TLzhDecoderBase(TZipCommon& Owner, TStream* Output, int CrcKind, int64_t UnpackedSize,
                                 int64_t ArchiveTotal, int64_t WindowSize)
    : owner_(Owner),
      unpacked_(UnpackedSize < 0 ? 0 : UnpackedSize),
      window_(static_cast<size_t>(WindowSize), 0),
      output_(Output),
      crcKind_(CrcKind),
      archiveTotal_(ArchiveTotal) {}

bool TLzhDecoderBase::Run() {
    try {
        Decode();
    } catch (const TDataFault&) {
        Flush();
        return false;
    } catch (const TLzhTruncated&) {
        Flush();
        // Fault reports kShortRead and then throws TDataFault, which is caught here so the run can
        // return false.
        try {
            Fault(kShortRead);
        } catch (const TDataFault&) {
        }
        return false;
    }
    Flush();
    return true;
}

void TLzhDecoderBase::Fault(int Code) {
    try {
        ZipDecodeError(owner_, Code);
    } catch (const E_RAISE& e) {
        // Only the reported code itself is swallowed; any other code, such as a cancel, passes
        // out.
        if (e.Code() != Code) throw;
    }
    throw TDataFault{};
}

void TLzhDecoderBase::Flush() {
    if (pos_ == 0) return;
    const int64_t n = pos_;
    pos_ = 0;
    owner_.ExtractWriteHook(output_, true, n, crcKind_, false, window_.data());
    written_ += n;
    if (owner_.Cancel()) ZipDecodeError(owner_, kUserAborted);
    owner_.DoProgress(written_, unpacked_, archiveTotal_ > 0 ? archiveTotal_ : unpacked_);
}

}  // namespace bramble
