/*
 * Decodes ZIP entry names, converts the fixed-size local, central and end records to and from
 * little-endian bytes, fills the reader's entry record from either header, and runs the byte
 * searches for the end record and for a streamed entry's data descriptor. Each record type has one
 * Fields overload that lists its members in stored order. FieldReader and FieldWriter move a byte
 * pointer forward as that list is visited, and static_asserts check that the listed widths add up
 * to each kSize. The searches look only at the bytes or read function they are given and keep no
 * state between calls.
 */
#include "engine/formats/zip.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/core/crc.h"
#include "engine/core/helpers.h"

namespace bramble {

using namespace zip;

// The host is the high byte of "version made by": 0x0314 gives 3. A local header passes MadeBy 0,
// so only the flag counts there.
bool zip::NameIsUtf8(const std::string& Raw, uint16_t Flags, uint16_t MadeBy) {
    constexpr int kUnixHost = 3;
    return (Flags & kFlagUtf8) || ((MadeBy >> 8) == kUnixHost && IsUtf8Text(Raw));
}

std::string zip::AnsiName(const std::string& Raw, uint16_t Flags, uint16_t MadeBy) {
    return NameIsUtf8(Raw, Flags, MadeBy) ? Utf8ToAnsiName(Raw) : OemToAnsiName(Raw);
}

// A pure-ASCII name reads the same in any code page, so only a non-ASCII name that is not already
// UTF-8 is worth looking up in the extra field.
bool zip::MayHaveUnicodePath(const std::string& Raw, uint16_t Flags, uint16_t MadeBy) {
    return !IsAsciiText(Raw) && !NameIsUtf8(Raw, Flags, MadeBy);
}

std::string zip::UnicodePath(const uint8_t* Extra, size_t Size, const std::string& Raw) {
    constexpr uint16_t kUnicodePathTag = 0x7075;
    // Fields of a tag and a length each; the field holds a version (1), the
    // CRC-32 of the stored name, then the name.
    for (size_t at = 0; Size - at >= 4;) {
        // The loop runs while four bytes remain for a tag and a length. The value of at never
        // passes Size, so Size - at cannot wrap.
        const uint16_t tag = GetLe16(Extra + at);
        const size_t length = GetLe16(Extra + at + 2);
        at += 4;
        // A field whose length runs past the extra data ends the scan instead of reading beyond
        // it.
        if (length > Size - at) break;
        // A length above 5 leaves room for the version byte, four CRC bytes and at least one name
        // byte, so an empty Unicode path is never taken.
        if (tag == kUnicodePathTag && length > 5 && Extra[at] == 1) {
            // The running CRC starts at all ones, and the finished CRC-32 is its complement, which
            // is why ~crc is compared.
            uint32_t crc = 0xFFFFFFFF;
            Crc32Block(Raw.data(), Raw.size(), crc);
            if (~crc == GetLe32(Extra + at + 1)) return std::string(reinterpret_cast<const char*>(Extra + at + 5), length - 5);
        }
        // A field with another tag, another version or a stale CRC is skipped whole, and a later
        // matching field may still be taken.
        at += length;
    }
    return {};
}

// Each record is its fields in stored order, each as wide as its type, with
// no gaps: one list of the fields per record serves parsing, writing and the
// size check.
namespace {

// Reads each visited field in turn and advances by its width. The caller must have kSize bytes at
// p.
class FieldReader {
public:
    explicit FieldReader(const uint8_t* p) : p_(p) {}
    void operator()(uint16_t& v) {
        v = GetLe16(p_);
        p_ += 2;
    }
    void operator()(uint32_t& v) {
        v = GetLe32(p_);
        p_ += 4;
    }

private:
    const uint8_t* p_;
};

class FieldWriter {
public:
    explicit FieldWriter(uint8_t* p) : p_(p) {}
    void operator()(uint16_t v) {
        PutLe16(p_, v);
        p_ += 2;
    }
    void operator()(uint32_t v) {
        PutLe32(p_, v);
        p_ += 4;
    }

private:
    uint8_t* p_;
};

// Rec is Record, const or not: Write visits a const record.
template <typename Rec, typename Record>
concept SameRecord = std::is_same_v<std::remove_const_t<Rec>, Record>;

// This order is the stored order. Reordering it changes the byte layout for parsing and writing
// alike.
template <SameRecord<TZipLocalHeader> Rec, typename Visit>
constexpr void Fields(Rec& h, Visit&& f) {
    f(h.Signature);
    f(h.VersionNeeded);
    f(h.Flags);
    f(h.Method);
    f(h.Time);
    f(h.Date);
    f(h.CRC);
    f(h.PackedSize);
    f(h.UnpackedSize);
    f(h.NameLength);
    f(h.ExtraLength);
}

template <SameRecord<TZipCentralRecord> Rec, typename Visit>
constexpr void Fields(Rec& r, Visit&& f) {
    f(r.Signature);
    f(r.VersionMadeBy);
    f(r.VersionNeeded);
    f(r.Flags);
    f(r.Method);
    f(r.Time);
    f(r.Date);
    f(r.CRC);
    f(r.PackedSize);
    f(r.UnpackedSize);
    f(r.NameLength);
    f(r.ExtraLength);
    f(r.CommentLength);
    f(r.DiskStart);
    f(r.InternalAttr);
    f(r.ExternalAttr);
    f(r.LocalOffset);
}

template <SameRecord<TZipEndRecord> Rec, typename Visit>
constexpr void Fields(Rec& e, Visit&& f) {
    f(e.Signature);
    f(e.ThisDisk);
    f(e.CentralDisk);
    f(e.EntriesOnDisk);
    f(e.TotalEntries);
    f(e.CentralSize);
    f(e.CentralOffset);
    f(e.CommentLength);
}

template <typename Rec>
constexpr size_t StoredSize() {
    // Runs at compile time for the static_asserts below, so a field left out of a list or given
    // the wrong width fails the build.
    Rec r{};
    size_t n = 0;
    Fields(r, [&n](const auto& v) { n += sizeof v; });
    return n;
}

static_assert(StoredSize<TZipLocalHeader>() == TZipLocalHeader::kSize);
static_assert(StoredSize<TZipCentralRecord>() == TZipCentralRecord::kSize);
static_assert(StoredSize<TZipEndRecord>() == TZipEndRecord::kSize);

template <typename Rec>
Rec ParseRecord(const uint8_t* p) {
    // Every field is then overwritten from p, so Signature is what was stored and Valid() can
    // reject a record with the wrong signature.
    Rec r;
    Fields(r, FieldReader(p));
    return r;
}

template <typename Rec>
std::array<uint8_t, Rec::kSize> RecordBytes(const Rec& r) {
    std::array<uint8_t, Rec::kSize> b{};
    r.Write(b.data());
    return b;
}

}  // namespace

TZipLocalHeader TZipLocalHeader::Parse(const uint8_t* p) { return ParseRecord<TZipLocalHeader>(p); }
void TZipLocalHeader::Write(uint8_t* p) const { Fields(*this, FieldWriter(p)); }
std::array<uint8_t, TZipLocalHeader::kSize> TZipLocalHeader::Bytes() const { return RecordBytes(*this); }

TZipCentralRecord TZipCentralRecord::Parse(const uint8_t* p) { return ParseRecord<TZipCentralRecord>(p); }
void TZipCentralRecord::Write(uint8_t* p) const { Fields(*this, FieldWriter(p)); }
std::array<uint8_t, TZipCentralRecord::kSize> TZipCentralRecord::Bytes() const { return RecordBytes(*this); }

TZipEndRecord TZipEndRecord::Parse(const uint8_t* p) { return ParseRecord<TZipEndRecord>(p); }
void TZipEndRecord::Write(uint8_t* p) const { Fields(*this, FieldWriter(p)); }
std::array<uint8_t, TZipEndRecord::kSize> TZipEndRecord::Bytes() const { return RecordBytes(*this); }

// ---- the reader's entry record ----------------------------------------------------------

TZipEntryRec TZipEntryRec::FromLocal(const TZipLocalHeader& h, uint32_t Offset) {
    TZipEntryRec r;
    r.Flags = h.Flags;
    r.Method = h.Method;
    r.Offset = Offset;
    r.PackedSize = h.PackedSize;
    r.UnpackedSize = h.UnpackedSize;
    r.CRC = h.CRC;
    // A local header carries no external attributes, so the MS-DOS archive attribute 0x20 is set,
    // which leaves the directory bit 0x10 clear.
    r.ExternalAttr = 0x20;
    return r;
}

TZipEntryRec TZipEntryRec::FromCentral(const TZipCentralRecord& c) {
    TZipEntryRec r;
    r.Flags = c.Flags;
    r.Method = c.Method;
    r.Offset = c.LocalOffset;
    r.PackedSize = c.PackedSize;
    r.UnpackedSize = c.UnpackedSize;
    r.CRC = c.CRC;
    r.ExternalAttr = c.ExternalAttr;
    return r;
}

// ---- how far a walk must reach ------------------------------------------------------------

bool zip::EndsLocalWalk(uint32_t Sig) {
    switch (Sig) {
        case kCentralSig:
        case kEndSig:
        case kZip64EndSig:
        case kZip64LocatorSig:
        case kDigitalSigSig:
        case kArchiveExtraSig:
            return true;
        default:
            return false;
    }
}

size_t zip::DescriptorBehindSizes(const uint8_t* P, size_t Available, uint32_t CRC) {
    // A descriptor with its "PK" 7 8 signature is recognised by the signature alone, whatever CRC
    // the header gave.
    if (Available >= kDescriptorSize && GetLe32(P) == kSpanMarker) return kDescriptorSize;
    // Without a signature only the CRC tells a descriptor from the next
    // header: a header that gave none says nothing.
    return CRC != 0 ? DescriptorLength(P, Available, CRC) : 0;
}

// ---- the searches ---------------------------------------------------------------------------

std::optional<size_t> zip::FindEndRecord(const uint8_t* Tail, size_t Size,
                                         const std::function<bool(const TZipEndRecord&, size_t At)>& Accept) {
    // A tail shorter than the record holds none. The check also keeps Size - kEndSize from
    // wrapping.
    if (Size < kEndSize) return std::nullopt;
    // Scans backward from the last offset where 22 bytes fit: with Size 30, i starts at 8. The i--
    // > 0 form stops after 0 without an unsigned wrap.
    for (size_t i = Size - kEndSize + 1; i-- > 0;) {
        const uint8_t* p = Tail + i;
        if (p[0] != 'P' || GetLe32(p) != kEndSig) continue;
        const TZipEndRecord end = TZipEndRecord::Parse(p);
        // After the record at i, Size - i - 22 bytes are left. A longer comment would run past the
        // tail, so the hit is false.
        if (end.CommentLength > Size - i - kEndSize) continue;
        if (Accept && !Accept(end, i)) continue;
        return i;
    }
    return std::nullopt;
}

std::optional<TDescriptor> zip::FindDescriptor(int64_t Data, int64_t End, const ReadAtFn& ReadAt, int64_t& Next) {
    constexpr int64_t kSize = kDescriptorSize;
    std::vector<uint8_t> block(65536 + kSize);
    for (int64_t pos = Data; pos < End;) {
        // The result is capped at the buffer, so a read that reports more than it was asked for
        // cannot push the scan past it.
        const int64_t got = std::min<int64_t>(ReadAt(pos, block.data(), static_cast<int64_t>(block.size())),
                                              static_cast<int64_t>(block.size()));
        if (got < kSize) break;
        for (int64_t i = 0; i + kSize <= got; ++i) {
            const uint8_t* p = &block[static_cast<size_t>(i)];
            if (p[0] != 'P' || GetLe32(p) != kSpanMarker) continue;
            // The stored packed size must equal the distance from Data: a descriptor 1000 bytes
            // after Data must say 1000. Signature bytes that happen to lie inside the data fail
            // this test.
            if (GetLe32(p + 8) != static_cast<uint64_t>(pos + i - Data)) continue;
            TDescriptor d;
            d.CRC = GetLe32(p + 4);
            d.PackedSize = GetLe32(p + 8);
            d.UnpackedSize = GetLe32(p + 12);
            Next = pos + i + kSize;
            return d;
        }
        // Steps back 15 bytes so a signature split across two reads is seen whole in the next
        // read. Because got is at least 16, pos still advances by at least one.
        pos += got - (kSize - 1);  // overlap so a descriptor across blocks is seen
    }
    return std::nullopt;
}

size_t zip::DescriptorLength(const uint8_t* P, size_t Available, uint32_t CRC) {
    // With a signature the CRC must match too, so a stray "PK" 7 8 is not taken for the
    // descriptor.
    if (Available >= kDescriptorSize && GetLe32(P) == kSpanMarker && GetLe32(P + 4) == CRC) return kDescriptorSize;
    // Without a signature the descriptor is 12 bytes (CRC, packed and unpacked size) and is
    // recognised only by its leading CRC.
    if (Available >= 12 && GetLe32(P) == CRC) return 12;
    return 0;
}

}  // namespace bramble
