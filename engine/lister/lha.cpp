// The LHA/LZH walk of the lister (header levels 0 to 2).
#include <algorithm>

#include "engine/lister/dovex.h"
#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/formats/lha.h"

namespace bramble {

// ---- LHA --------------------------------------------------------------------------

void TDovex::SetupLha() {
    const lha::TReadAt read = [this](int64_t o, void* b, int64_t n) { return ReadUpTo(o, b, n); };
    scanPos_ = lha::FirstHeaderOffset(read, scanPos_ - 1) + 1;
    headerSize_ = lha::kBaseSize;
    // No header where the archive starts (what was taken for one is a
    // program's text, or the end marker): the listing says so as the
    // reader does, rather than show an archive of nothing. A header of a
    // level not read here is the reader's to name.
    lha::THeader h;
    const lha::TParse parsed = lha::ParseHeader(read, scanEnd_, scanPos_ - 1, h);
    if (parsed == lha::TParse::End || parsed == lha::TParse::Corrupt) {
        ReportError(archiveFile_, "", "0", kBadFileHeader);
        headerSize_ = 0;
    }
}

void TDovex::ParseLha() {
    const int64_t at = scanPos_ - 1;
    const lha::TReadAt read = [this](int64_t o, void* b, int64_t n) { return ReadUpTo(o, b, n); };
    lha::THeader h;
    const lha::TParse parsed = lha::ParseHeader(read, scanEnd_, at, h);
    if (parsed != lha::TParse::Ok) {
        // A header that cannot be read, or none where the last one pointed:
        // the entries behind it are lost, and the listing says so as the
        // reader does.
        if (parsed == lha::TParse::Corrupt || (parsed == lha::TParse::End && !lha::EndsHere(read, scanEnd_, at)))
            ReportError(archiveFile_, "", "0", kBadFileHeader);
        return EndScan();
    }

    EntryInfo.Clear();
    // The digit of "-lhN-"; other ids keep their character, which names
    // no method.
    const char m = h.Method[3];
    EntryInfo.MethodCode = static_cast<uint16_t>(
        lha::IsLhMethod(h.Method) && m >= '0' && m <= '9' ? m - '0' : static_cast<unsigned char>(m));
    EntryInfo.UnpackedSize = h.UnpackedSize;
    EntryInfo.PackedSize = std::min<int64_t>(h.PackedSize, h.UnpackedSize);
    EntryInfo.Attr = 32;
    EntryInfo.ExternalAttr = h.Attr;
    EntryInfo.CRC = h.Crc;
    EntryInfo.DateTime = h.UnixTime() ? UnixToDateTime(h.Stamp) : FileDateToDateTime(h.Stamp);
    EntryInfo.FileName = lha::NameToAnsi(h.Name);
    // A directory entry names no file: it never passes a file spec, even
    // with no name at all.
    if (h.Directory() && (EntryInfo.FileName.empty() || EntryInfo.FileName.back() != '\\'))
        EntryInfo.FileName.push_back('\\');
    EntryInfo.MethodName = CompressMethodName(EntryInfo.MethodCode, 0);
    next_ = h.Next;
    ListEntry(at);
    // Fewer bytes left than a header holds: the walk reads no further, and
    // what the last entry pointed to must be the end marker.
    if (next_ < scanEnd_ && next_ + lha::kBaseSize > scanEnd_ && !lha::EndsHere(read, scanEnd_, next_)) {
        ReportError(archiveFile_, "", "0", kBadFileHeader);
        EndScan();
    }
}

}  // namespace bramble
