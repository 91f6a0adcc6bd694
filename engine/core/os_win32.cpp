// The OS layer on Windows: thin wrappers over the ANSI Win32 calls.
#include "engine/core/os.h"
#include "engine/core/os_shared.h"

#include <windows.h>
#include <shellapi.h>

// winuser.h maps these old names to OemToCharA / CharToOemA.
#undef OemToAnsi
#undef AnsiToOem

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The base of the module this code is linked into (the linker's).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace bramble::os {

namespace {

// Handles are stored as intptr_t with -1 meaning none, which has the same bits as
// INVALID_HANDLE_VALUE; H turns a stored value back into a HANDLE.
HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A FILETIME counts 100-nanosecond ticks since 1601 UTC. It is kept here as one 64-bit number,
// with the high word on top.
uint64_t FromFileTime(const FILETIME& ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t value) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

// Restores the previous error mode when it goes out of scope, so that a
// missing disk or library fails quietly instead of showing a system box.
class QuietErrors {
public:
    // SetErrorMode returns the old mode, which is saved here and put back by the destructor.
    // Copying is deleted so the mode is restored only once.
    explicit QuietErrors(UINT mode) : previous_(SetErrorMode(mode)) {}
    ~QuietErrors() { SetErrorMode(previous_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    UINT previous_;
};

// Null is taken by the volume calls as the root of the current directory.
const char* RootOrNull(const std::string& root) { return root.empty() ? nullptr : root.c_str(); }

using detail::Hooks;
using detail::Provider;

void Fill(FindData& out, const WIN32_FIND_DATAA& fd) {
    out.name = fd.cFileName;
    out.attributes = fd.dwFileAttributes;
    // The size is joined from its two 32-bit halves, so files larger than 4 GB report their full
    // size.
    out.size = static_cast<int64_t>((static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
    out.lastWrite = FromFileTime(fd.ftLastWriteTime);
}

// Opens a file or folder only to read or write its times.
HANDLE OpenForTimes(const std::string& path, DWORD access) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder. Sharing read and write
    // keeps the open from failing on a file that others have open.
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// ---- File --------------------------------------------------------------

bool File::Open(const std::string& path, OpenMode mode, Share sharing) {
    // Closing first means that reopening a File never leaks its earlier handle.
    Close();
    sizeAtOpen_ = -1;
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ;
    DWORD disposition = OPEN_EXISTING;
    // By default a reader shares both read and write, and the other modes share read only. Create
    // makes the file or truncates it; CreateNew fails if the file exists.
    switch (mode) {
    case OpenMode::Read:
        // Readers do not stand in the way of a writer elsewhere.
        share |= FILE_SHARE_WRITE;
        break;
    case OpenMode::ReadWrite: access |= GENERIC_WRITE; break;
    case OpenMode::Create:
        access |= GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
        break;
    case OpenMode::CreateNew:
        access |= GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
    }
    // An explicit Share choice overrides the mode's default sharing; any other value keeps that
    // default.
    if (sharing == Share::DenyNone) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (sharing == Share::DenyWrite) share = FILE_SHARE_READ;
    if (sharing == Share::Exclusive) share = 0;
    HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // On failure handle_ stays -1 and GetLastError holds the reason.
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<intptr_t>(h);
    return true;
}

bool File::IsOpen() const { return handle_ != -1; }

bool File::Close() {
    // Closing a closed File succeeds, so Close can be called repeatedly, and again from the
    // destructor.
    if (handle_ == -1) return true;
    BOOL ok = CloseHandle(H(handle_));
    handle_ = -1;
    sizeAtOpen_ = -1;
    return ok != FALSE;
}

// Returns the number of bytes read, which falls short of count only at end of file or after a
// failure midway; it returns -1 only when nothing at all was read.
int64_t File::Read(void* buffer, int64_t count) {
    if (handle_ == -1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    char* out = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        // Each call asks for at most 1 << 30 bytes, which fits a DWORD; for example, 3 GB is read
        // in three calls.
        DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(H(handle_), out + done, want, &got, nullptr)) return done > 0 ? done : -1;
        // Success with zero bytes means end of file; stopping here keeps the loop from spinning.
        if (got == 0) break;
        done += got;
    }
    return done;
}

// Uses the same chunking as Read. A failure after some bytes returns the count written so far, so
// the caller sees a short write rather than -1.
int64_t File::Write(const void* buffer, int64_t count) {
    if (handle_ == -1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    const char* in = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        DWORD want = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
        DWORD put = 0;
        if (!WriteFile(H(handle_), in + done, want, &put, nullptr)) return done > 0 ? done : -1;
        if (put == 0) break;
        done += put;
    }
    return done;
}

bool File::Seek(int64_t position) {
    // A negative position is refused before the system call.
    if (handle_ == -1 || position < 0) return false;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN) != FALSE;
}

int64_t File::Position() const {
    if (handle_ == -1) return -1;
    LARGE_INTEGER zero, pos;
    zero.QuadPart = 0;
    // Moving by zero from the current point reads back the current position.
    if (!SetFilePointerEx(H(handle_), zero, &pos, FILE_CURRENT)) return -1;
    return pos.QuadPart;
}

int64_t File::Size() const {
    if (handle_ == -1) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(H(handle_), &size)) return -1;
    return size.QuadPart;
}

bool File::Truncate() {
    if (handle_ == -1) return false;
    // Ends the file at the current position, cutting it or extending it; call Seek first to choose
    // the length.
    return SetEndOfFile(H(handle_)) != FALSE;
}

// Copies up to Count bytes of Source, starting at From, to this file's current position. Returns
// the bytes written, which is short if Source ends or a write fails. Returns 0 if either file is
// closed or the seek fails.
int64_t File::CopyRange(File& Source, int64_t From, int64_t Count) {
    if (handle_ == -1 || Source.handle_ == -1 || !Source.Seek(From)) return 0;
    // The buffer is Count bytes, held to at least 1 and at most 1 MB. Count 300 gives 300 bytes;
    // Count 5 MB gives 1 MB used five times; Count 0 gives 1 byte and the loop does not run.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), 1 << 20)));
    int64_t done = 0;
    while (done < Count) {
        const int64_t want = std::min<int64_t>(Count - done, static_cast<int64_t>(buffer.size()));
        const int64_t got = Source.Read(buffer.data(), want);
        if (got <= 0) return done;
        const int64_t put = Write(buffer.data(), got);
        if (put > 0) done += put;
        // A short or failed write ends the copy; any bytes that were written are already counted.
        if (put != got) return done;
    }
    return done;
}

bool File::SetTimes(const FileTimes& times) {
    if (handle_ == -1) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A zero field means leave that time alone: its pointer is passed as null, and SetFileTime
    // then keeps that time unchanged.
    FILETIME c = ToFileTime(times.creation), a = ToFileTime(times.lastAccess), w = ToFileTime(times.lastWrite);
    return SetFileTime(H(handle_), times.creation ? &c : nullptr, times.lastAccess ? &a : nullptr,
                       times.lastWrite ? &w : nullptr) != FALSE;
}

// Attributes through a handle need SetFileInformationByHandle, which the
// oldest systems this runs on lack.
bool File::SetAttributes(uint32_t) {
    // Fails every time, with ERROR_NOT_SUPPORTED in GetLastError. The path-based SetAttributes
    // below does set attributes.
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

// ---- Finder ------------------------------------------------------------

// A walk of a folder by a mask other than "*": the files of the system's
// own listing by the mask (its matching rules, short names included, are
// the system's), then the folders of a listing of "*".
struct Finder::State {
    // folders is the "*" pattern of the same folder, listed once the masked listing runs out.
    // inFolders tells Next which phase it is in, and so which kind of entry to return.
    std::string folders;
    bool inFolders = false;
};

Finder::~Finder() { Close(); }

// Handle and state both go back to empty, so Close can be repeated and the Finder can be used
// again.
void Finder::Close() {
    if (handle_ != -1) FindClose(H(handle_));
    handle_ = -1;
    delete state_;
    state_ = nullptr;
}

// Returns 0 with out filled, or else a system error code. A failure that leaves no error code is
// reported as ERROR_FILE_NOT_FOUND, so a nonzero result always means failure. state_ stays null,
// so Next returns every entry.
int Finder::First(const std::string& pattern, FindData& out) {
    Close();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        return err ? static_cast<int>(err) : ERROR_FILE_NOT_FOUND;
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    Fill(out, fd);
    return 0;
}

// Dir is joined to the mask directly, so it must end in a separator; for example "C:\Games\" with
// "*.sav" lists the matching files and then every subfolder.
int Finder::FirstInFolder(const std::string& Dir, const std::string& Mask, FindData& out) {
    // Every name matches these: one listing holds files and folders alike.
    if (Mask == "*" || Mask == "*.*") return First(Dir + "*", out);
    Close();
    // The state is made before the masked search, so Next still switches to the folder phase if
    // the mask matched nothing.
    state_ = new State{Dir + "*"};
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((Dir + Mask).c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        handle_ = reinterpret_cast<intptr_t>(h);
        // A folder that matches the mask is not returned in the files phase; Next moves on to the
        // first file or to the folder phase.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Fill(out, fd);
            return 0;
        }
    }
    const int rc = Next(out);
    // When neither phase finds anything, the result is reported as file-not-found rather than as
    // the end of a listing.
    return rc == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : rc;
}

int Finder::Next(FindData& out) {
    WIN32_FIND_DATAA fd;
    for (;;) {
        if (handle_ != -1 && FindNextFileA(H(handle_), &fd)) {
            // Without state every entry is returned. With state, only files are returned in the
            // first phase and only folders in the second.
            if (!state_ || state_->inFolders == ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
                Fill(out, fd);
                return 0;
            }
            continue;
        }
        // With no handle (the masked search found nothing), the phase simply counts as finished.
        const DWORD err = handle_ == -1 ? ERROR_NO_MORE_FILES : GetLastError();
        // Only the end of the files phase leads on to the folder listing. Any other end returns
        // the error, or ERROR_NO_MORE_FILES when none is set.
        if (!state_ || state_->inFolders) return err ? static_cast<int>(err) : ERROR_NO_MORE_FILES;
        if (handle_ != -1) FindClose(H(handle_));
        handle_ = -1;
        state_->inFolders = true;
        HANDLE h = FindFirstFileA(state_->folders.c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return ERROR_NO_MORE_FILES;
        handle_ = reinterpret_cast<intptr_t>(h);
        // If the first entry of the "*" listing is a file, the loop goes back to FindNextFileA to
        // look for folders.
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Fill(out, fd);
            return 0;
        }
    }
}

// ---- names, attributes, times --------------------------------------------

uint32_t GetAttributes(const std::string& path) {
    // A failure is mapped to kInvalidAttributes.
    DWORD a = GetFileAttributesA(path.c_str());
    return a == INVALID_FILE_ATTRIBUTES ? kInvalidAttributes : static_cast<uint32_t>(a);
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
    return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

bool GetTimes(const std::string& path, FileTimes& out) {
    // Asks only for FILE_READ_ATTRIBUTES, not for read access to the file's data.
    HANDLE h = OpenForTimes(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME c, a, w;
    BOOL ok = GetFileTime(h, &c, &a, &w);
    // The handle is closed before the result is checked, so it is not leaked on failure.
    CloseHandle(h);
    if (!ok) return false;
    out.creation = FromFileTime(c);
    out.lastAccess = FromFileTime(a);
    out.lastWrite = FromFileTime(w);
    return true;
}

bool SetTimes(const std::string& path, const FileTimes& times) {
    HANDLE h = OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME c = ToFileTime(times.creation), a = ToFileTime(times.lastAccess),
             w = ToFileTime(times.lastWrite);
    BOOL ok = SetFileTime(h, times.creation ? &c : nullptr, times.lastAccess ? &a : nullptr,
                          times.lastWrite ? &w : nullptr);
    // CloseHandle may overwrite the last error, so SetFileTime's error is saved here and restored
    // for the caller.
    DWORD err = GetLastError();
    CloseHandle(h);
    SetLastError(err);
    return ok != FALSE;
}

bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // True only for paths that are not folders; a folder path gives false.
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFile(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // Reparse points (links, junctions) and devices are excluded, as well as folders.
    return a != INVALID_FILE_ATTRIBUTES &&
           !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool SameFile(const std::string& a, const std::string& b) {
    // Asked of the file system, which knows its own aliases (short names,
    // case, links): opened for no access, so nothing is refused for sharing.
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, &info) != FALSE;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    // The same volume serial and the same file index mean the same object, so a short 8.3 name and
    // its long name match. If either path fails to open, the result is false.
    return identify(a, ia) && identify(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool FileDelete(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

bool FileRecycle(const std::string& path) {
    // FileExists rejects folders, so a folder path fails here with ERROR_FILE_NOT_FOUND.
    if (!FileExists(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // The shell takes a list of names, each NUL-terminated, ending with an
    // empty one.
    std::string from = path;
    from.push_back('\0');
    from.push_back('\0');
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // FOF_ALLOWUNDO sends the file to the Recycle Bin instead of deleting it outright; the other
    // flags keep the shell from asking anything or showing progress.
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_RENAMEONCOLLISION | FOF_ALLOWUNDO;
    // Success needs both a zero return and no aborted part.
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted;
}

bool FileMove(const std::string& from, const std::string& to, bool replace) {
    // MOVEFILE_COPY_ALLOWED lets a move across volumes copy the file and then delete the source.
    DWORD flags = MOVEFILE_COPY_ALLOWED;
    if (replace) flags |= MOVEFILE_REPLACE_EXISTING;
    return MoveFileExA(from.c_str(), to.c_str(), flags) != FALSE;
}

bool FileRename(const std::string& from, const std::string& to) {
    // Without MOVEFILE_COPY_ALLOWED: across volumes this fails instead of
    // copying over the target. A read-only target is refused as Windows
    // refuses it; asked here because a process with the rights to ignore
    // the attribute (Wine run as root) would otherwise replace it.
    const DWORD attributes = GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool FileCopy(const std::string& from, const std::string& to, bool failIfExists) {
    // With failIfExists false, an existing target is overwritten.
    return CopyFileA(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != FALSE;
}

bool DirCreate(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != FALSE; }

bool DirRemove(const std::string& path) { return RemoveDirectoryA(path.c_str()) != FALSE; }

std::string CurrentDir() {
    // The first call, with no buffer, returns the size needed including the terminator. The second
    // call returns the length without the terminator, so len >= need means the directory changed
    // between the two calls.
    DWORD need = GetCurrentDirectoryA(0, nullptr);
    if (need == 0) return {};
    std::string dir(need, '\0');
    DWORD len = GetCurrentDirectoryA(need, dir.data());
    if (len == 0 || len >= need) return {};
    dir.resize(len);
    // Only a drive root keeps its separator ("C:\").
    if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir;
}

bool SetCurrentDir(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != FALSE; }

std::string FullPathName(const std::string& path) {
    if (path.empty()) return {};
    std::string full(MAX_PATH, '\0');
    // When the buffer is short, GetFullPathNameA returns the size it needs instead of a length;
    // the buffer is grown to that size and the call tried again, up to three tries in all.
    for (int attempt = 0; attempt < 3; ++attempt) {
        char* filePart = nullptr;
        DWORD len = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(),
                                     &filePart);
        if (len == 0) return {};
        if (len < full.size()) {
            full.resize(len);
            return full;
        }
        // When the buffer is short, len already counts the terminator, so the extra byte is slack.
        full.assign(len + 1, '\0');
    }
    return {};
}

std::string GetTempDirectory() {
    char buffer[MAX_PATH + 1];
    DWORD len = GetTempPathA(sizeof buffer, buffer);
    // A length above MAX_PATH means the buffer was too short, and nothing was written to it.
    if (len == 0 || len > MAX_PATH) return {};
    std::string dir(buffer, len);
    // The trailing separator is made sure of, so callers can append a file name directly.
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

// An empty dir means the system temp folder. With 0 as the unique number, GetTempFileNameA both
// picks a name and creates an empty file under it, so the name is reserved on return; only the
// first three characters of prefix are used.
std::string MakeTempFile(const std::string& dir, const std::string& prefix) {
    std::string base = dir.empty() ? GetTempDirectory() : dir;
    if (base.empty()) return {};
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(base.c_str(), prefix.c_str(), 0, name) == 0) return {};
    return name;
}

char PathSeparator() { return '\\'; }

// MAX_PATH counts the terminating NUL; this is the number of characters left for the path.
size_t MaxPathLength() { return MAX_PATH - 1; }

// ---- drives --------------------------------------------------------------

unsigned DriveType(const std::string& root) {
    // A provider function, when set, replaces the system call entirely; a function left empty in
    // the provider falls through to Windows.
    auto& p = Provider();
    if (p && p->driveType) return p->driveType(root);
    return GetDriveTypeA(RootOrNull(root));
}

bool GetVolumeInfo(const std::string& root, VolumeInfo& out) {
    auto& p = Provider();
    if (p && p->volumeInfo) return p->volumeInfo(root, out);
    char label[MAX_PATH + 1] = {};
    char fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    BOOL ok;
    {
        // Scoped so the error mode is restored before the result is looked at; a missing disk
        // fails without a system box.
        QuietErrors quiet(SEM_FAILCRITICALERRORS);
        ok = GetVolumeInformationA(RootOrNull(root), label, sizeof label, &serial, &maxComponent,
                                   &flags, fileSystem, sizeof fileSystem);
    }
    if (!ok) return false;
    out.label = label;
    out.serial = serial;
    out.fileSystem = fileSystem;
    return true;
}

bool GetDiskSpace(const std::string& root, DiskSpace& out) {
    auto& p = Provider();
    if (p && p->diskSpace) {
        if (!p->diskSpace(root, out)) return false;
        // If a provider reports totalBytes as 0, the byte counts are worked out from the cluster
        // counts. For example, 512 bytes × 8 sectors gives 4096 bytes per cluster, and 1000 free
        // clusters then give 4,096,000 free bytes.
        if (out.totalBytes == 0) {
            uint64_t unit = uint64_t{out.bytesPerSector} * out.sectorsPerCluster;
            out.freeBytes = unit * out.freeClusters;
            out.totalBytes = unit * out.totalClusters;
        }
        return true;
    }
    DWORD spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
    ULARGE_INTEGER available{}, total{}, totalFree{};
    BOOL ok, okEx;
    {
        QuietErrors quiet(SEM_FAILCRITICALERRORS);
        ok = GetDiskFreeSpaceA(RootOrNull(root), &spc, &bps, &freeClusters, &totalClusters);
        // The Ex call is made only after the plain one succeeds. available is the space free to
        // the calling user, which can be less than totalFree.
        okEx = ok && GetDiskFreeSpaceExA(RootOrNull(root), &available, &total, &totalFree);
    }
    if (!ok) return false;
    // The cluster counts stop near 2 GB on large volumes; the byte counts
    // do not.
    if (okEx) {
        out.freeBytes = available.QuadPart;
        out.totalBytes = total.QuadPart;
    } else {
        // The fallback multiplies in 64 bits; for example 64 × 512 × 65535 gives 2,147,450,880.
        out.freeBytes = uint64_t{spc} * bps * freeClusters;
        out.totalBytes = uint64_t{spc} * bps * totalClusters;
    }
    out.sectorsPerCluster = spc;
    out.bytesPerSector = bps;
    out.freeClusters = freeClusters;
    out.totalClusters = totalClusters;
    return true;
}

bool WriteVolumeLabel(const std::string& root, const std::string& label) {
    auto& p = Provider();
    if (p && p->setLabel) return p->setLabel(root, label);
    return SetVolumeLabelA(RootOrNull(root), label.c_str()) != FALSE;
}

namespace {

// The register block of the Windows 9x VWIN32 device calls.
struct DiocRegisters {
    // The field order is the layout the device expects. The block is passed in and read back in
    // place.
    DWORD ebx, edx, ecx, eax, edi, esi, flags;
};
constexpr DWORD kVwin32Int13 = 4;  // BIOS disk services
constexpr DWORD kCarryFlag = 1;

}  // namespace

// Takes a drive letter in either case as the first character; anything else gives 0, and so does
// any failure.
unsigned GetFloppyKind(const std::string& drive) {
    if (drive.empty()) return 0;
    char letter = drive[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return 0;
    // Only Windows 9x has this device; elsewhere the open fails and the form
    // stays unknown.
    HANDLE device = CreateFileA("\\\\.\\VWIN32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (device == INVALID_HANDLE_VALUE) return 0;
    DiocRegisters regs{};
    regs.eax = 0x0800;  // get drive parameters
    // DL holds the drive number, counted with A as 0.
    regs.edx = static_cast<DWORD>(letter - 'A');
    // The carry flag is set before the call, so if the call is never carried out the flag stays
    // set and is read as a failure.
    regs.flags = kCarryFlag;
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(device, kVwin32Int13, &regs, sizeof regs, &regs, sizeof regs,
                              &returned, nullptr);
    CloseHandle(device);
    if (!ok || (regs.flags & kCarryFlag)) return 0;
    // BL: 1 360K and 2 1.2M are 5.25"; 3 720K and up are 3.5".
    return (regs.ebx & 0xFF) >= 3 ? 7 : 8;
}

// SetErrorMode is called twice. The first call returns the old mode, which is needed for the
// restore; the second adds the flag to that old mode, so its other bits stay on.
QuietDriveErrors::QuietDriveErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {
    SetErrorMode(previous_ | SEM_FAILCRITICALERRORS);
}

QuietDriveErrors::~QuietDriveErrors() { SetErrorMode(previous_); }

// ---- text --------------------------------------------------------------

namespace {

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string OemToAnsi(const std::string& text) {
    // Both code pages agree on the ASCII half: most names need no call.
    if (IsAscii(text)) return text;
    // The output buffer is the input's length, and the conversion writes that many bytes.
    std::string out(text.size(), '\0');
    OemToCharBuffA(text.data(), out.data(), static_cast<DWORD>(text.size()));
    return out;
}

std::string AnsiToOem(const std::string& text) {
    if (IsAscii(text)) return text;
    std::string out(text.size(), '\0');
    CharToOemBuffA(text.data(), out.data(), static_cast<DWORD>(text.size()));
    return out;
}

// Converts to the system's ANSI code page. When lost is given, it reports whether any character
// had no exact form there and became '_'.
std::string Utf8ToAnsi(const std::string& text, bool* lost) {
    if (lost) *lost = false;
    if (text.empty()) return {};
    // Decoded here rather than by MultiByteToWideChar, so that bad bytes and
    // characters beyond the 16-bit range fare alike on every system: each
    // becomes one mark that no code page can show.
    std::wstring wide;
    for (uint32_t cp : detail::DecodeUtf8(text))
        wide.push_back(static_cast<wchar_t>(cp > 0xFFFF ? detail::kNoCharacter : cp));
    // WC_NO_BEST_FIT_CHARS stops a character from being swapped for a look-alike; it becomes '_'
    // and counts as lost instead. This first call only measures the output.
    const int need = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, "_", nullptr);
    if (need <= 0) {
        if (lost) *lost = true;
        // If measuring fails, the result is one '_' per character, and everything counts as lost.
        return std::string(wide.size(), '_');
    }
    std::string out(static_cast<size_t>(need), '\0');
    BOOL usedDefault = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), need,
                        "_", &usedDefault);
    if (lost) *lost = usedDefault != FALSE;
    return out;
}

// True for a byte that begins a two-byte character in the system's ANSI code page.
bool IsLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

std::string AnsiToUtf8(const std::string& text) {
    // Goes through UTF-16 in two steps, each one measured first; on any failure the input comes
    // back unchanged.
    if (IsAscii(text)) return text;
    const int n = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), n, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), n, w.data(), wide);
    const int need = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return text;
    std::string out(static_cast<size_t>(need), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data(), need, nullptr, nullptr);
    return out;
}

// ---- time --------------------------------------------------------------

int TimeZoneBias() {
    // The bias is in minutes, with UTC = local + bias. For example, UTC+1 gives -60 in standard
    // time, and with a daylight bias of -60 it gives -120 in daylight time; a failed call gives 0.
    TIME_ZONE_INFORMATION tz;
    switch (GetTimeZoneInformation(&tz)) {
    case TIME_ZONE_ID_DAYLIGHT: return static_cast<int>(tz.Bias + tz.DaylightBias);
    case TIME_ZONE_ID_STANDARD: return static_cast<int>(tz.Bias + tz.StandardBias);
    case TIME_ZONE_ID_UNKNOWN: return static_cast<int>(tz.Bias);
    default: return 0;
    }
}

uint64_t FileTimeToLocal(uint64_t utcFileTime) {
    FILETIME in = ToFileTime(utcFileTime), out;
    // On failure the input comes back unchanged rather than as an error.
    if (!FileTimeToLocalFileTime(&in, &out)) return utcFileTime;
    return FromFileTime(out);
}

uint64_t LocalToFileTime(uint64_t localFileTime) {
    FILETIME in = ToFileTime(localFileTime), out;
    if (!LocalFileTimeToFileTime(&in, &out)) return localFileTime;
    return FromFileTime(out);
}

// Milliseconds since the system started. The count wraps to 0 after about 49.7 days, so compare
// two counts by subtracting them.
uint32_t TickCount() { return GetTickCount(); }

// The current UTC time, in the same units as the file times above.
uint64_t NowFileTime() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FromFileTime(ft);
}

// ---- randomness --------------------------------------------------------

void RandomBytes(void* buffer, size_t count) {
    // RtlGenRandom is exported by name SystemFunction036 only; it is not in
    // the import libraries of every toolchain, so it is looked up.
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    // Looked up once, on the first call, and kept for the process; the library is never freed, so
    // the pointer stays valid.
    static GenRandom gen = [] {
        HMODULE advapi = LoadLibraryA("advapi32.dll");
        return advapi ? reinterpret_cast<GenRandom>(
                            reinterpret_cast<void*>(GetProcAddress(advapi, "SystemFunction036")))
                      : nullptr;
    }();
    auto* out = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        // Chunks of at most 1 MB fit the ULONG length.
        ULONG chunk = static_cast<ULONG>(std::min<size_t>(count, 1u << 20));
        if (!gen || !gen(out, chunk)) {
            // Every supported system has the call; a system without it
            // must not be handed predictable bytes as random.
            FatalAppExitA(0, "The system's random number source is not available.");
        }
        out += chunk;
        count -= chunk;
    }
}

// ---- libraries ---------------------------------------------------------

void* LibraryLoad(const std::string& name) {
    // A library that is missing gives null, without any system box.
    QuietErrors quiet(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return reinterpret_cast<void*>(LoadLibraryA(name.c_str()));
}

void* LibrarySymbol(void* library, const char* name) {
    // A null library gives null, and so does a missing symbol.
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void LibraryFree(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string SystemFolder() {
    char buffer[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryA(buffer, sizeof buffer);
    // A return at or above the buffer size means the buffer was short and the return is the size
    // needed.
    if (n == 0 || n >= sizeof buffer) return {};
    std::string dir(buffer, n);
    if (dir.back() != '\\') dir += '\\';
    return dir;
}

std::string ProgramFolder() {
    char buffer[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // GetModuleFileNameA cuts the path to fit and returns the buffer size in that case, so n at
    // that size is treated as a failure.
    if (n == 0 || n >= sizeof buffer) return {};
    std::string path(buffer, n);
    const size_t cut = path.find_last_of("\\/");
    // Keeps the trailing separator: "C:\Game\run.exe" gives "C:\Game\".
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// ---- the program's resources and the shell -------------------------------

bool StringTableText(unsigned id, std::string& text) {
    // The module this code is linked into: the program itself, or a
    // library that links the engine in.
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(&__ImageBase);
    char buffer[1024];
    // LoadStringA returns the number of characters copied, cut to fit 1023 characters plus the
    // terminator.
    const int n = LoadStringA(module, id, buffer, sizeof buffer);
    // A module without the id (a library that links the engine in and
    // carries no table) gives the compiled text, not a blank one.
    if (n <= 0) return false;
    text.assign(buffer, static_cast<size_t>(n));
    return true;
}

int ShellIconIndex(const std::string& name) {
    SHFILEINFOA sfi{};
    // The index alone: no icon handle is made, so none can be leaked.
    if (name.empty() ||
        !SHGetFileInfoA(name.c_str(), 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES))
        return -1;
    return sfi.iIcon;
}

std::string ShellTypeName(const std::string& name) {
    SHFILEINFOA sfi{};
    if (name.empty() || !SHGetFileInfoA(name.c_str(), 0, &sfi, sizeof sfi, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        return {};
    // The terminator is forced so a full buffer cannot run past its end.
    sfi.szTypeName[sizeof sfi.szTypeName - 1] = '\0';
    return sfi.szTypeName;
}

// ---- the application's hooks -------------------------------------------



void ProcessMessages() { Hooks().processMessages(); }

// ---- timers --------------------------------------------------------------

namespace {

// Thread timers without a window: the system picks the id and hands it to
// the one procedure, which finds the callback by it.
std::map<UINT_PTR, std::shared_ptr<std::function<void()>>>& Timers() {
    // Maps each system timer id to its callback. The callbacks are shared so that a running
    // callback stays alive when its entry is erased.
    static std::map<UINT_PTR, std::shared_ptr<std::function<void()>>> timers;
    return timers;
}

void RunTimer(UINT_PTR id) {
    auto it = Timers().find(id);
    if (it == Timers().end()) return;  // stopped by an earlier callback
    auto callback = it->second;        // survives a StopTimer inside
    try {
        (*callback)();
    } catch (...) {
        // Nothing may unwind through the system's message dispatch.
        try {
            // handleException has no default, so an exception is dropped when it is empty; the
            // inner try keeps a throwing handler from escaping as well.
            if (Hooks().handleException) Hooks().handleException(std::current_exception());
        } catch (...) {
        }
    }
}

// These are thread timers: they fire through the message loop of the thread that started them,
// which calls this procedure with the id.
void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD) { RunTimer(id); }

}  // namespace

// Returns 0 for an empty callback or a failed SetTimer. Otherwise returns the system's id, and the
// callback repeats every ms until stopped.
TimerId StartTimer(unsigned ms, std::function<void()> callback) {
    if (!callback) return 0;
    UINT_PTR id = SetTimer(nullptr, 0, ms, TimerProc);
    if (id == 0) return 0;
    Timers()[id] = std::make_shared<std::function<void()>>(std::move(callback));
    return id;
}

void StopTimer(TimerId id) {
    // KillTimer is called only for ids still in the map, so stopping a timer twice, or stopping an
    // unknown id, does nothing.
    if (Timers().erase(id)) KillTimer(nullptr, id);
}

void FireTimers() {
    std::vector<UINT_PTR> ids;
    // Each timer runs once right away, whatever its interval. The ids are copied first because a
    // callback may start or stop timers and so change the map.
    for (const auto& entry : Timers()) ids.push_back(entry.first);
    for (UINT_PTR id : ids) RunTimer(id);
}

uint32_t LastError() { return GetLastError(); }

bool LastErrorIsNoDisk() {
    // True for errors meaning that a drive, disk or network path is not there, path-not-found
    // included.
    switch (GetLastError()) {
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return true;
        default: return false;
    }
}

std::string SysErrorMessage(uint32_t code) {
    char buffer[1024];
    // Language 0 lets the system choose. A failure gives len 0 and so an empty string.
    DWORD len = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, len);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

NameError LastNameError() {
    // ERROR_FILE_EXISTS and ERROR_ALREADY_EXISTS both mean the name is taken; any error not listed
    // here maps to Other.
    switch (GetLastError()) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return NameError::Taken;
        case ERROR_PATH_NOT_FOUND: return NameError::NoFolder;
        default: return NameError::Other;
    }
}

}  // namespace bramble::os
