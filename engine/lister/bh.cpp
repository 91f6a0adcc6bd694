// The BH walk of the lister.
#include "engine/lister/dovex.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/formats/bh.h"

namespace bramble {

void TDovex::SetupBh() {
    headerSize_ = static_cast<int>(bh::kHeaderSize);
    // Too few bytes where the archive starts for its first header: the
    // walk would read nothing, and the listing says so as the reader does.
    const int64_t at = scanPos_ - 1;
    if (at < scanEnd_ && at + static_cast<int64_t>(bh::kHeaderSize) > scanEnd_) {
        ReportError(archiveFile_, "", "0", kBadFileHeader);
        headerSize_ = 0;
    }
}

void TDovex::ParseBh() {
    const int64_t at = scanPos_ - 1;
    const bh::TReadAt read = [this](int64_t o, void* b, int64_t n) { return ReadUpTo(o, b, n); };
    bh::TEntry e;
    const bh::TParse parsed = bh::ParseEntry(read, scanEnd_, at, e);
    if (parsed != bh::TParse::Ok) {
        // A header that cannot be read, or none where the last one pointed:
        // the entries behind it are lost, and the listing says so as the
        // reader does.
        if (parsed == bh::TParse::Corrupt || !bh::EndsHere(scanEnd_, at))
            ReportError(archiveFile_, "", "0", kBadFileHeader);
        return EndScan();
    }
    next_ = e.Next;
    if (e.Listed()) {
        const bh::THeader& h = e.H;
        EntryInfo.Clear();
        EntryInfo.FileName = ConvertStoredName(e.Name.substr(0, 2500));
        EntryInfo.VersionMadeBy = h.VersionMadeBy;
        EntryInfo.VersionNeeded = h.VersionNeeded;
        EntryInfo.Encrypted = h.Encrypted();
        EntryInfo.MethodCode = h.Method;
        EntryInfo.MethodName = CompressMethodName(h.Method, h.Flags);
        EntryInfo.DateTime = FileDateToDateTime(h.DosDate);
        EntryInfo.PackedSize = h.PackedSize;
        EntryInfo.UnpackedSize = h.UnpackedSize;
        EntryInfo.CRC = h.Crc;
        EntryInfo.Attr = h.Attr;
        EntryInfo.ExternalAttr = h.Attr;
        ListEntry(at);
    }
    // Fewer bytes left than a header holds: the walk reads no further, and
    // what the last entry pointed to is no header.
    if (next_ < scanEnd_ && next_ + static_cast<int64_t>(bh::kHeaderSize) > scanEnd_) {
        ReportError(archiveFile_, "", "0", kBadFileHeader);
        EndScan();
    }
}

}  // namespace bramble
