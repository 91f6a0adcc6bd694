/*
 * Reads ACE archives through the unace library. Open hands the library the archive name and the
 * shared run callbacks, and ReadEntry copies each header the library returns into the common entry
 * record. CallProcess and CallSetPassword pass operations on to the open handle, and library error
 * codes are turned into message ids. CountEntries walks the block headers itself to total the
 * matching entries. ExtractArchive checks that the library is loaded, then hands over to
 * RunEntries.
 */
#include "engine/bindings/unacereader.h"

#include <cstring>

#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/formats/ace.h"

namespace bramble {

TUnACE::TUnACE(TComponent* AOwner) : TLibraryReader(AOwner) { arcType_ = atACE; }

TUnACE::~TUnACE() { Close(); }

// Any code not listed gives 0, which Open reads as "no specific message" and replaces with
// kOpenFailed.
int TUnACE::AceErrorToMessageId(int Code) {
    switch (Code) {
        case 1: return kOutOfMemory;
        case 3: return kFileNotFound;
        case 4: return kDiskFull;
        case 5: return kOpenFailed;
        case 6: return kShortRead;
        case 7: return kWriteFailed;
        case 9: return kCrcCheckFailed;
        case 128: case 132: return kUnsupportedArchiveType;
        case 131: return kInvalidPassword;
        case 255: return kUserAborted;
        default: return 0;
    }
}

void TUnACE::Open() {
    // The name lives in a member buffer, so the pointer given to the library stays valid after
    // Open returns.
    arcName_ = NulTerminated(archiveFile_);
    ace::ACEOpenArchiveData data{};
    data.ArcName = arcName_.data();
    data.OpenMode = 1;
    data.ProcessDataProc = TLibraryRun::DataCallback;
    data.ChangeVolProc = TLibraryRun::VolumeCallback;
    handle_ = ace::Unace().ACEOpenArchive(&data);
    if (!handle_ || data.OpenResult != 0) {
        // Releases a handle the library may have returned alongside a failing OpenResult; Close
        // does nothing on a null handle.
        Close();
        const int id = AceErrorToMessageId(static_cast<int>(data.OpenResult));
        RaiseError(archiveFile_, "", "0", id != 0 ? id : kOpenFailed);
    }
}

void TUnACE::Close() {
    if (handle_) ace::Unace().ACECloseArchive(handle_);
    handle_ = nullptr;
}

int TUnACE::ReadEntry(TLibEntry& E) {
    // Cleared first so that fields the library leaves unset read as zero.
    std::memset(&header_, 0, sizeof header_);
    const int result = ace::Unace().ACEReadHeader(handle_, &header_);
    if (result != 0) return result;
    // strnlen stops at the field's end, so a name that fills the field without a terminator is
    // still taken whole.
    E.StoredName.assign(header_.FileName, strnlen(header_.FileName, sizeof header_.FileName));
    E.Folder = (header_.FileAttr & 0x10) != 0;
    E.Encrypted = (header_.Flags & ace::kEncrypted) != 0;
    E.ToNext = (header_.Flags & ace::kToNext) != 0;
    E.Size = header_.UnpSize;
    E.Crc = header_.FileCRC;
    E.DosTime = header_.FileTime;
    return 0;
}

int TUnACE::EndOfArchive() const { return ace::kAceEndOfArchive; }

int TUnACE::CallProcess(int Operation, const char* Dest) {
    // A null Dest reaches the library as null, not as an empty string.
    dest_ = NulTerminated(Dest ? Dest : "");
    return ace::Unace().ACEProcessFile(handle_, Operation, Dest ? dest_.data() : nullptr);
}

void TUnACE::CallSetPassword(const std::string& Password) {
    std::vector<char> p = NulTerminated(Password);
    ace::Unace().ACESetPassword(handle_, p.data());
}

void TUnACE::CountEntries(const std::string& Path, int64_t StartOffset) {
    TFileStream f;
    if (!f.Open(Path, os::OpenMode::Read)) {
        ReportError(Path, "", "0", kOpenFailed);
        return;
    }
    const ace::TReadAt read = [&f](int64_t o, void* b, int64_t n) -> int64_t {
        return f.Seek(o) ? f.Read(b, n) : 0;
    };
    ace::TMainHeader main;
    if (ace::ParseMain(read, StartOffset, main) != ace::TParse::Ok) return;
    // The walk follows the header sizes over file blocks; the first block of
    // another kind (a recovery record, say) ends it. The library reads on
    // past it all the same.
    int64_t at = main.Next;
    ace::TBlock b;
    while (!cancel_ && ace::ParseBlock(read, at, b) == ace::TParse::Ok && b.IsFile()) {
        if (!b.Directory() && MatchesFileSpec(OemToAnsiName(b.Name), false)) {
            // A block carried over from the previous volume is not counted again; only its last
            // part, which goes no further, records its CRC.
            if (!b.FromPrevious()) {
                CountEntry(b.OrigSize, b.PackSize, b.FTime);
            } else if (!b.ToNext()) {
                continuedCrc_ = b.Crc32;
                continuedSeen_ = true;
            }
        }
        // A header pointing back or at itself would loop for ever.
        if (b.Next <= at) break;
        at = b.Next;
    }
}

bool TUnACE::PrepareRetry(int Result) {
    // A user abort is never retried; every other result is left to the base rule.
    if (Result == ace::kAceUserAbort) return false;
    return TLibraryReader::PrepareRetry(Result);
}

void TUnACE::ExtractArchive() {
    if (!ace::UnaceLoaded()) RaiseError(archiveFile_, "", "0", kAceDllNotFound);
    RunEntries();
}

}  // namespace bramble
