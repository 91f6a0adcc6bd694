/*
 * Reads RAR archives through the unrar library on top of the shared library-reader run. Open opens
 * the archive and hooks the library's data and volume callbacks into that run. ReadEntry then
 * turns each header into an entry, and CallProcess passes the operation and destination for it to
 * the library. Entries are counted either ahead of the run by CountEntries, which walks the block
 * chain of the older format itself, or, when it cannot, by ReadEntry as headers arrive, as
 * countAsItGoes_ says.
 */
#include "engine/bindings/unrarreader.h"

#include <cstring>

#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/formats/rar.h"

namespace bramble {

TUnRAR::TUnRAR(TComponent* AOwner) : TLibraryReader(AOwner) { arcType_ = atRar; }

TUnRAR::~TUnRAR() { Close(); }

// Turns a library result code into the engine's message; 0 means the code has no message here, and
// the caller picks its own.
int TUnRAR::RarErrorToMessageId(int Code) {
    switch (Code) {
        case 10: return kEofNotFound;
        case 11: return kOutOfMemory;
        case 12: return kBadFileHeader;
        case 13: case 14: return kUnsupportedArchiveType;
        case 15: return kOpenFailed;
        case 16: case 19: return kWriteFailed;
        case 17: return kCloseFailed;
        case 18: return kShortRead;
        case 21: return kBrokenVolumeChain;
        case 22: return kInvalidPassword;
        default: return 0;
    }
}

void TUnRAR::Open() {
    // Kept in a member because data.ArcName points into it.
    arcName_ = NulTerminated(archiveFile_);
    rar::RAROpenArchiveData data{};
    data.ArcName = arcName_.data();
    data.OpenMode = 1;
    handle_ = rar::Unrar().RAROpenArchive(&data);
    if (!handle_ || data.OpenResult != 0) {
        // Closed first so a handle the library returned along with a failing result is not left
        // open.
        Close();
        const int id = RarErrorToMessageId(static_cast<int>(data.OpenResult));
        // For example, result 22 is reported as kInvalidPassword, while a code not in the table is
        // reported as kOpenFailed.
        RaiseError(archiveFile_, "", "0", id != 0 ? id : kOpenFailed);
    }
    rar::Unrar().RARSetProcessDataProc(handle_, TLibraryRun::DataCallback);
    rar::Unrar().RARSetChangeVolProc(handle_, TLibraryRun::VolumeCallback);
}

void TUnRAR::Close() {
    if (handle_) rar::Unrar().RARCloseArchive(handle_);
    handle_ = nullptr;
}

int TUnRAR::ReadEntry(TLibEntry& E) {
    std::memset(&header_, 0, sizeof header_);
    const int result = rar::Unrar().RARReadHeader(handle_, &header_);
    // A nonzero library result goes back to the caller unchanged, and E is not filled.
    if (result != 0) return result;
    // The name field need not end in a NUL within its size, so its length is bounded by the field.
    E.StoredName.assign(header_.FileName, strnlen(header_.FileName, sizeof header_.FileName));
    E.UnixHost = header_.HostOS == rar::kHostUnix || header_.HostOS == rar::kHostBeOS;
    // 0x4000 is the folder bit of a Unix mode only; 0x10 there is a
    // permission.
    E.Folder = (header_.Flags & rar::kDirectoryMask) == rar::kDirectoryMask ||
               (E.UnixHost ? (header_.FileAttr & 0x4000) != 0 : (header_.FileAttr & 0x10) != 0);
    E.Encrypted = (header_.Flags & rar::kEncrypted) != 0;
    E.ToNext = (header_.Flags & rar::kToNext) != 0;
    E.Size = header_.UnpSize;
    E.Crc = header_.FileCRC;
    E.DosTime = header_.FileTime;
    // Counting as it goes takes only files, not folders, that do not continue from an earlier
    // volume and that match the file spec.
    if (countAsItGoes_ && !E.Folder && !(header_.Flags & rar::kFromPrevious) &&
        MatchesFileSpec(ShownName(E), false))
        CountEntry(header_.UnpSize, header_.PackSize, header_.FileTime);
    return 0;
}

int TUnRAR::CallProcess(int Operation, const char* Dest) {
    // dest_ holds the NUL-terminated copy the library is given; a null Dest is passed on as null,
    // not as an empty path.
    dest_ = NulTerminated(Dest ? Dest : "");
    return rar::Unrar().RARProcessFile(handle_, Operation, nullptr, Dest ? dest_.data() : nullptr);
}

void TUnRAR::CallSetPassword(const std::string& Password) {
    std::vector<char> p = NulTerminated(Password);
    rar::Unrar().RARSetPassword(handle_, p.data());
}

void TUnRAR::CountEntries(const std::string& Path, int64_t StartOffset) {
    TFileStream f;
    if (!f.Open(Path, os::OpenMode::Read)) {
        ReportError(Path, "", "0", kOpenFailed);
        return;
    }
    const rar::TReadAt read = [&f](int64_t o, void* b, int64_t n) -> int64_t {
        // A failed seek yields 0 bytes read.
        return f.Seek(o) ? f.Read(b, n) : 0;
    };
    if (rar::SignatureAt(read, StartOffset) != rar::TSignature::Rar15) {
        // Format 5 (or something the library may know better): counted as
        // the library reads it.
        countAsItGoes_ = true;
        return;
    }
    rar::TMainHeader main;
    if (rar::ParseMain(read, StartOffset, main) != rar::TParse::Ok || main.EncryptedHeaders()) {
        // Only a file too short to hold the marker and main header is reported; either way the
        // count is left to ReadEntry.
        if (f.Size() < StartOffset + rar::kMarkerSize + rar::kMainHeaderSize) ReportError(Path, "", "0", kShortRead);
        countAsItGoes_ = true;
        return;
    }
    // Blocks that carry no data size (comments and the like) are passed
    // over by their header size rather than taken for the end: the count
    // would stop short of the entries behind them. The end block ends it.
    int64_t at = main.Next;
    rar::TBlock b;
    while (!cancel_ && rar::ParseBlock(read, at, b) == rar::TParse::Ok && b.Type != rar::kEndBlock) {
        if (b.IsFile() && !b.Directory() && MatchesFileSpec(OemToAnsiName(b.Name), false)) {
            if (!b.FromPrevious()) {
                CountEntry(b.UnpSize, b.PackSize, b.FTime);
            } else if (!b.ToNext()) {
                continuedCrc_ = b.FileCRC;
                continuedSeen_ = true;
            }
        }
        // A block whose next offset does not move forward would be read again and again, so the
        // walk stops there.
        if (b.Next <= at) break;
        at = b.Next;
    }
}

void TUnRAR::ExtractArchive() {
    if (!rar::UnrarLoaded()) RaiseError(archiveFile_, "", "0", kUnrarDllNotFound);
    // Cleared before the run; in this file only CountEntries sets it, when counting ahead is not
    // possible.
    countAsItGoes_ = false;
    RunEntries();
}

}  // namespace bramble
