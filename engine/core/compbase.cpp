#include "engine/core/compbase.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/os.h"

namespace bramble {

namespace {

constexpr int64_t kBlockSize = 32768;
// The new archive is written through a buffer of this size, and kept
// entries are copied over in blocks of this size.
constexpr size_t kOutputBuffer = size_t{1} << 20;
// The headers of an old archive being updated are read through a buffer of
// this size: enough for a header with its name, little read ahead that the
// copy of the entries reads again.
constexpr size_t kHeaderBuffer = 512;
// A walk of the headers alone reads them one after the other.
constexpr size_t kWalkBuffer = 16384;
// Deeper than any real tree; a folder link that loops ends here.
constexpr int kMaxDirDepth = 64;

char UpAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal but for ASCII case, as UpperCase folds it; compared in place, as
// this runs for every file gathered and every entry looked up by name.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpAscii(x) == UpAscii(y); });
}

// A file name without the trailing dots and blanks the system drops from it
// when it makes a whole path of it.
std::string_view BareName(std::string_view name) { return name.substr(0, name.find_last_not_of(". ") + 1); }

bool StartsWithText(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameText(std::string_view(text).substr(0, prefix.size()), prefix);
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A path without its drive ("C:") or UNC server and share: "\dir\f.txt".
std::string WithoutRoot(const std::string& path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        size_t server = path.find('\\', 2);
        if (server == std::string::npos) return {};
        size_t share = path.find('\\', server + 1);
        return share == std::string::npos ? std::string() : path.substr(share);
    }
    size_t colon = path.find(':');
    return colon == std::string::npos ? path : path.substr(colon + 1);
}

// A name the engine gives its temporary files, as GetTempFileName makes
// them: "dvx", one to four hex digits, ".tmp".
bool IsEngineTempName(const std::string& name) {
    const std::string n = UpperCase(name);
    if (n.size() < 8 || n.size() > 11 || n.compare(0, 3, "DVX") != 0 || n.compare(n.size() - 4, 4, ".TMP") != 0)
        return false;
    for (size_t i = 3; i + 4 < n.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

// A run that was killed leaves its temporary archive behind, the size of the
// whole archive: in the temporary folder, or beside the archive when it was
// being copied there from another volume (or a .gz being made there). Each
// run clears what such runs left in its temporary folder and in its
// archive's: only the engine's own files, and only a day after their last
// write, so no run still under way loses its temporary.
void RemoveStaleTemporaries(const std::string& dir) {
    if (dir.empty()) return;
    constexpr uint64_t kDay = uint64_t{24} * 60 * 60 * 10000000;  // FILETIME units
    const uint64_t now = os::NowFileTime();
    const std::string folder = AppendBackslash(dir);
    std::vector<std::string> stale;
    {
        os::Finder finder;
        os::FindData fd;
        for (int rc = finder.First(folder + "dvx*.tmp", fd); rc == 0; rc = finder.Next(fd))
            if (IsEngineTempName(fd.name) && !(fd.attributes & (os::faDirectory | os::faReadOnly)) &&
                fd.lastWrite < now && now - fd.lastWrite > kDay)
                stale.push_back(folder + fd.name);
    }
    for (const std::string& path : stale)
        if (os::IsRegularFile(path)) os::FileDelete(path);
}

// The size and last write time of a file; false when there is none.
bool FileStamp(const std::string& path, int64_t& size, uint64_t& lastWrite) {
    os::Finder finder;
    os::FindData fd;
    if (finder.First(path, fd) != 0 || (fd.attributes & os::faDirectory)) return false;
    size = fd.size;
    lastWrite = fd.lastWrite;
    return true;
}

}  // namespace

// ---- THeadList ------------------------------------------------------------------

namespace {

// Names that differ only in the case of ASCII letters are the same entry.
uint32_t NameHash(const std::string& Name) {
    uint32_t h = 2166136261u;
    for (char c : Name) h = (h ^ static_cast<unsigned char>(UpAscii(c))) * 16777619u;
    return h;
}

}  // namespace

size_t THeadList::Slot(uint32_t Hash, const std::string& Name) const {
    const size_t mask = index_.size() - 1;
    for (size_t i = Hash & mask;; i = (i + 1) & mask) {
        const Indexed& s = index_[i];
        if (s.at < 0 || (s.hash == Hash && SameText(Item(s.at).Name, Name))) return i;
    }
}

void THeadList::Grow() const {
    std::vector<Indexed> old(std::max<size_t>(64, index_.size() * 2), Indexed{-1, 0});
    old.swap(index_);
    for (const Indexed& s : old)
        if (s.at >= 0) index_[Slot(s.hash, Item(s.at).Name)] = s;
}

int THeadList::IndexOf(const std::string& Name) const {
    // A few lookups cost less as scans than the index costs to build.
    constexpr int kScansBeforeIndex = 8;
    if (indexed_ == 0 && scans_ < kScansBeforeIndex) {
        ++scans_;
        for (int i = 0; i < Count(); ++i)
            if (SameText(Item(i).Name, Name)) return i;
        return -1;
    }
    // The first of two equal names is the one found by name. Kept at most
    // half full, so that probes stay short.
    for (; indexed_ < Count(); ++indexed_) {
        if (static_cast<size_t>(indexed_ + 1) * 2 > index_.size()) Grow();
        const std::string& name = Item(indexed_).Name;
        const uint32_t hash = NameHash(name);
        Indexed& s = index_[Slot(hash, name)];
        if (s.at < 0) s = {indexed_, hash};
    }
    if (index_.empty()) Grow();
    const Indexed& s = index_[Slot(NameHash(Name), Name)];
    return s.at;
}

int THeadList::Add(THeadObject Entry) {
    const int i = count_;
    if ((i & (kBlockEntries - 1)) == 0) blocks_.push_back(std::make_unique<THeadObject[]>(kBlockEntries));
    Item(i) = std::move(Entry);
    ++count_;
    return i;
}

void THeadList::Clear() {
    blocks_.clear();
    count_ = 0;
    index_.clear();
    indexed_ = 0;
    scans_ = 0;
}

// ---- properties -----------------------------------------------------------------

TCompBase::TCompBase(TComponent* AOwner)
    : TZipCommon(AOwner), defaultDir_(AppendBackslash(os::CurrentDir())), tempDir_(GetSystemTempDir()) {}

TCompBase::~TCompBase() = default;

const std::string& TCompBase::DefaultDir() const {
    if (Trim(defaultDir_).empty()) defaultDir_ = AppendBackslash(os::CurrentDir());
    return defaultDir_;
}

void TCompBase::SetDefaultDir(const std::string& v) {
    std::string dir = Trim(v);
    if (dir.empty() || !DirExists(dir)) dir = os::CurrentDir();
    defaultDir_ = AppendBackslash(dir);
}

void TCompBase::SetDefaultExt(const std::string& v) {
    const std::string old = defaultExt_;
    std::string ext;
    if (v.empty() || v == ".") {
        ext = ownDefaultExt_;
    } else {
        ext = v[0] == '.' ? v : "." + v;
        ext = ext.substr(0, 4);
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    defaultExt_ = ext;
    if (archiveFile_.empty() || ext.empty()) return;
    const std::string current = ExtractFileExt(archiveFile_);
    if (current.empty())
        archiveFile_ += ext;
    else if (!old.empty() && SameText(current, old))
        archiveFile_ = ChangeFileExt(archiveFile_, ext);
}

void TCompBase::SetDeflateType(TDeflateType v) {
    static const uint8_t levels[] = {1, 2, 7, 9};
    deflateType_ = v <= dtDeflateX ? v : dtDeflateN;
    deflateLevel_ = levels[deflateType_];
}

void TCompBase::SetTempDir(const std::string& v) {
    if (v.empty()) {
        tempDir_ = GetSystemTempDir();
        return;
    }
    // A form being loaded sets its stored folder without anyone there to
    // answer the question.
    if (DirExists(v) || ComponentState().contains(csLoading)) {
        tempDir_ = v;
        return;
    }
    const std::string question = MessageText(kAskCreateMissingDir) + "\r\r" + v;
    if (os::AskYesNo(question, "Confirm") == os::Answer::Yes) {
        try {
            ForceDirs(v);
        } catch (const Exception&) {
        }
        if (DirExists(v)) {
            tempDir_ = v;
            return;
        }
    }
    tempDir_ = GetSystemTempDir();
}

void TCompBase::AddDefaultExt() {
    if (!archiveFile_.empty() && ExtractFileExt(archiveFile_).empty()) archiveFile_ += defaultExt_;
}

// ---- shared operations ------------------------------------------------------------

std::string TCompBase::ConvertFileName(const std::string& Name) {
    const bool relative = storedDirNames_ == sdRelative || storedDirNames_ == sdRelativeStoreStart;
    const bool keepStart = storedDirNames_ == sdRelativeStoreStart;
    if (relative) {
        // The base folder stays the same for a whole gathering.
        if (!oemBaseOf_ || *oemBaseOf_ != baseDir_) {
            oemBase_ = AppendBackslash(AnsiToOemName(baseDir_));
            oemStart_ = ExtractFileName(RemoveBackslash(oemBase_));
            oemBaseOf_ = baseDir_;
            baseEndsInSeparator_ = AppendBackslash(baseDir_) == baseDir_;
        }
        // A gathered file's path is the base folder and what lies below it,
        // and a name converts character by character: only the part below
        // is converted, straight into the stored name.
        if (baseEndsInSeparator_ && Name.size() > baseDir_.size() &&
            Name.compare(0, baseDir_.size(), baseDir_) == 0) {
            const std::string_view below = std::string_view(Name).substr(baseDir_.size());
            std::string stored;
            stored.reserve(oemStart_.size() + 1 + below.size());
            if (keepStart && !oemStart_.empty()) stored.append(oemStart_).append(1, '\\');
            AppendOemName(stored, below);
            return stored;
        }
    }
    const std::string path = AnsiToOemName(Name);
    if (relative) {
        const std::string& base = oemBase_;
        std::string_view rest;
        std::string rooted;
        if (!base.empty() && StartsWithText(path, base)) {
            rest = std::string_view(path).substr(base.size());
        } else {
            // Not below the base folder: keep the path, but never a root.
            rooted = WithoutRoot(path);
            rest = rooted;
            while (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
        }
        if (!keepStart || oemStart_.empty()) return std::string(rest);
        std::string stored;
        stored.reserve(oemStart_.size() + 1 + rest.size());
        stored.append(oemStart_).append(1, '\\').append(rest);
        return stored;
    }
    switch (storedDirNames_) {
        case sdNone: return ExtractFileName(path);
        case sdAbsoluteNoDrv: return WithoutRoot(path);
        default: return path;
    }
}

bool TCompBase::DoFileBegin(std::string& FN, int Count) {
    if (OnProgress) {
        progressByFile_ = 0;
        if (ProgressHook) ProgressHook(0, 0, totalToDo_);
    }
    bool extract = true;
    if (OnBegin) {
        OnBegin(this, FN, Count, extract);
        // The handler may have written to the open source file: what it
        // holds is what it holds when read.
        inputFile_.ForgetSize();
    }
    if (extract && OnRenameCompressedFile) OnRenameCompressedFile(this, FN);
    return extract && !FN.empty();
}

bool TCompBase::StartFile(const THeadObject& E, TFileStart& S) {
    const std::string asListed = OemToAnsiName(E.Name);
    if (!OpenSource(E, asListed)) return false;
    S.DosDate = ApplyDateAttribute(E.DosDate);
    S.FN = asListed;
    if (!DoFileBegin(S.FN, currentIndex_ + 1)) return false;
    S.NameKept = S.FN == asListed;
    return true;
}

bool TCompBase::RefuseFile(const std::string& FN, int Code) {
    ReportError(FN, "", "0", Code);
    if (OnEnd) OnEnd(this, FN, false);
    return false;
}

bool TCompBase::SourceSizeWithin(const std::string& FN, int64_t Limit, int64_t& Size) {
    Size = inputFile_.Size();
    if (Size < 0) return RefuseFile(FN, kShortRead);
    if (Size > Limit) {
        bytesToDo_ -= Size;
        return RefuseFile(FN, kFileTooLarge);
    }
    return true;
}

void TCompBase::ReportProgress(int64_t Done, int64_t Total) {
    progressByFile_ = static_cast<uint8_t>(PercentOf(Done, Total));
    progressByArchive_ = static_cast<uint8_t>(PercentOf(totalToDo_ - bytesToDo_, totalToDo_));
    if (ProgressHook) ProgressHook(Done, Total, totalToDo_);
}

int64_t TCompBase::StoreData(TStream& Source, TStream& Output, int64_t Count, int CrcKind, bool Encrypt) {
    // One buffer serves the whole run: a new one per file cost as much as
    // the copy of a small file.
    std::vector<uint8_t>& buffer = storeBuffer_;
    if (buffer.size() < static_cast<size_t>(kBlockSize)) buffer.resize(static_cast<size_t>(kBlockSize));
    int64_t done = 0;
    while (done < Count) {
        // A half-copied entry must not end up in an archive.
        if (cancel_) RaiseError(archiveFile_, "", "0", kUserAborted);
        const int64_t want = std::min<int64_t>(Count - done, kBlockSize);
        const int64_t got = ReadHook(&Source, want, CrcKind, false, buffer.data());
        // A source file cut short while it is read fails its own entry
        // only; other input that ends early (the old archive) is a fault
        // of the read, not of the archive's write, and told as one.
        if (got <= 0 && &Source == &inputFile_) break;
        if (got <= 0) RaiseError(archiveFile_, "", "0", kShortRead);
        CompressWriteHook(&Output, true, got, 0, Encrypt, buffer.data());
        done += got;
        bytesToDo_ -= got;
        ReportProgress(done, Count);
    }
    return done;
}

void TCompBase::DeflateFlags(uint16_t& Flags) const {
    Flags = static_cast<uint16_t>(Flags & ~0x0006u);
    switch (deflateLevel_) {
        case 1: Flags |= 6; break;
        case 2: Flags |= 4; break;
        case 9: Flags |= 2; break;
        default: break;
    }
}

bool TCompBase::OpenInputFile(const std::string& Name) {
    inputFile_.Close();
    if (inputFile_.Open(Name, os::OpenMode::Read)) return true;
    ReportError(Name, "", "0", kOpenFailed);
    return false;
}

bool TCompBase::OpenSource(const THeadObject& E, const std::string& FN) {
    if (OpenInputFile(E.SourcePath)) return true;
    if (OnEnd) OnEnd(this, FN, false);
    return false;
}

bool TCompBase::SourceReadWhole(const std::string& FN, int64_t Read, int64_t Size) {
    if (Read >= Size) return true;
    // What the source no longer holds will not be written: the run's share
    // moves past it.
    bytesToDo_ -= Size - Read;
    return RefuseFile(FN, kShortRead);
}

uint32_t TCompBase::ApplyDateAttribute(uint32_t FileDate) const {
    switch (dateAttribute_) {
        case daSysDate: return FileTimeToDosDate(os::NowFileTime());
        case daMaxFileDate: return maxFileDate_ ? maxFileDate_ : FileDate;
        default: return FileDate;
    }
}

bool TCompBase::RenameTempArchive(const std::string& TempName, const std::string& Target) {
    replaceFailure_.clear();
    if (filesAdded_ < 1 && !(switch_ == swDelete && filesDeleted_ >= 1)) {
        if (os::FileExists(TempName)) os::FileDelete(TempName);
        return true;
    }
    // One rename on the target's volume replaces the old archive in a
    // single step. A copy over the target would destroy it first, and a
    // full disk half-way through would then leave no archive at all.
    if (os::FileRename(TempName, Target)) return true;
    // The temporary lies on another volume: it is copied beside the target
    // first, and that copy is renamed.
    const std::string beside = os::MakeTempFile(ExtractFilePath(os::FullPathName(Target)), "dvx");
    if (beside.empty()) {
        // Not even an empty file could be made beside the target.
        replaceFailure_ = Target;
        return false;
    }
    if (os::FileCopy(TempName, beside, false)) {
        if (os::FileRename(beside, Target)) {
            os::FileDelete(TempName);
            return true;
        }
        replaceFailure_ = Target;
    } else {
        replaceFailure_ = beside;
    }
    os::FileDelete(beside);
    return false;
}

// ---- gathering ----------------------------------------------------------------------

int TCompBase::GatherFileSpec(int i) {
    std::string spec = fileSpec_[static_cast<size_t>(i)];
    if (ExtractFilePath(spec).empty())
        spec = AppendBackslash(DefaultDir()) + spec;
    else if (spec.size() >= 2 && spec[1] == ':' && (spec.size() == 2 || (spec[2] != '\\' && spec[2] != '/')))
        spec = spec.substr(0, 2) + '\\' + spec.substr(2);
    const std::string full = os::FullPathName(spec);
    baseDir_ = ExtractFilePath(full);
    fullArchive_ = archiveFile_.empty() ? std::string() : os::FullPathName(archiveFile_);
    fullTemp_ = tempName_.empty() ? std::string() : os::FullPathName(tempName_);
    archiveName_ = ExtractFileName(fullArchive_);
    tempFileName_ = ExtractFileName(fullTemp_);
    const int found = GatherFiles(baseDir_, ExtractFileName(full));
    // One report for the whole tree: a sub-folder without a match is not
    // an error.
    if (found == 0 && !cancel_)
        ReportError(full, "", "0", kFileNotFound);
    else if (found > 0)
        fileSpec_[static_cast<size_t>(i)] = full;
    return found;
}

int TCompBase::GatherFiles(const std::string& Dir, const std::string& Mask) {
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    };
    static thread_local int depth = 0;
    Depth level(depth);
    if (depth > kMaxDirDepth) {
        ReportError(Dir, "", "0", kTooManyNestedDirs);
        return 0;
    }

    // An empty floppy or CD drive fails the search instead of asking for a
    // disk in the middle of the run.
    os::QuietDriveErrors quiet;
    int found = 0;
    const TdvxFileAttr& fa = fileAttribute_;
    os::FindData fd;
    // The files go in as the listing gives them; the folders it names are
    // walked after them, in their order.
    std::vector<std::string> subs;
    {
        os::Finder finder;
        const int rc = recurseDirs_ ? finder.FirstInFolder(Dir, Mask, fd) : finder.First(Dir + Mask, fd);
        for (int more = rc; more == 0; more = finder.Next(fd)) {
            if (fd.attributes & os::faDirectory) {
                if (recurseDirs_ && !fd.name.empty() && fd.name[0] != '.') subs.push_back(std::move(fd.name));
                continue;
            }
            os::ProcessMessages();
            if (cancel_) return found;
            bool passes = (fd.attributes & os::faArchive) ? fa.ftArchive() : fa.ftZeroAttr();
            if (fd.attributes & os::faReadOnly) passes = passes || fa.ftReadOnly();
            if (fd.attributes & os::faHidden) passes = passes || fa.ftHidden();
            if (fd.attributes & os::faSysFile) passes = passes || fa.ftSysFile();
            if (passes && AddGathered(Dir + fd.name, fd)) ++found;
        }
    }
    for (const std::string& name : subs) {
        if (cancel_) break;
        const std::string sub = AppendBackslash(Dir + name);
        if (OnRecurseDir) OnRecurseDir(this, sub);
        found += GatherFiles(sub, Mask);
    }
    return found;
}

bool TCompBase::AddGathered(std::string Path, const os::FindData& Found) {
    // The archive never goes into itself, nor does its temporary file. The
    // whole path is made only for a file that bears one of their names.
    if (const std::string_view name = BareName(Found.name);
        (!fullArchive_.empty() && SameText(name, BareName(archiveName_))) ||
        (!fullTemp_.empty() && SameText(name, BareName(tempFileName_)))) {
        const std::string full = os::FullPathName(Path);
        if ((!fullArchive_.empty() && SameText(full, fullArchive_)) ||
            (!fullTemp_.empty() && SameText(full, fullTemp_)))
            return false;
    }

    std::string stored = ConvertFileName(Path);
    if (stored.empty()) return false;
    for (const std::string& spec : excludeSpec_) {
        const bool nameOnly = spec.find_first_of("\\/:") == std::string::npos;
        if (spec == "*.*" || WildcardMatch(spec, stored, nameOnly)) return false;
    }

    const uint32_t date = FileTimeToDosDate(Found.lastWrite);
    if (date > maxFileDate_) maxFileDate_ = date;

    const int at = entries_.IndexOf(stored);
    if (at < 0) {
        THeadObject e;
        e.Name = std::move(stored);
        e.SourcePath = std::move(Path);
        e.UnpackedSize = Found.size;
        e.DosDate = date;
        e.FoundWrite = Found.lastWrite;
        e.Attr = Found.attributes;
        e.State = THeadObject::hsNew;
        entries_.Add(std::move(e));
        totalUnpacked_ += Found.size;
        return true;
    }

    THeadObject& old = entries_[at];
    // The same file reached twice in this run (two specs, or sdNone names).
    if (!old.Kept()) return true;
    if (old.DosDate == date && old.UnpackedSize == Found.size && (old.Attr & 0x3F) == (Found.attributes & 0x3F)) {
        // The archive holds this very file already: a move takes it away.
        if (old.SourcePath.empty()) old.SourcePath = std::move(Path);
        return true;
    }
    if (!OnReplaceFile) return true;
    bool replace = true;
    Paused([&] {
        OnReplaceFile(this, old.Name, Path, DosDateToDateTime(old.DosDate), DosDateToDateTime(date),
                      ClampToInt(old.UnpackedSize), ClampToInt(Found.size), static_cast<int>(old.Attr),
                      static_cast<int>(Found.attributes), replace);
    });
    if (!replace) return true;
    old.State = THeadObject::hsNew;
    old.SourcePath = std::move(Path);
    old.UnpackedSize = Found.size;
    old.PackedSize = 0;
    old.DosDate = date;
    old.FoundWrite = Found.lastWrite;
    old.Attr = Found.attributes;
    old.Header.clear();
    old.Extra.clear();
    old.CopySize = 0;
    old.Offset = 0;
    totalUnpacked_ += Found.size;
    return true;
}

// ---- the run ------------------------------------------------------------------------

int TCompBase::Compress() {
    InputSource = isStreamHandedIn;
    OutputTarget = otTempStream;
    return RunCompress();
}

int TCompBase::RunCompress() {
    success_ = false;
    TZipCommon* previous = RunningComponent();
    if (previous && previous != this) RaiseError(archiveFile_, "", "0", kNothingToDo);
    struct Running {
        TCompBase& c;
        TZipCommon* previous;
        ~Running() {
            c.entries_.Clear();
            SetRunningComponent(previous);
        }
    } running{*this, previous};
    SetRunningComponent(this);
    ForgetRunState();
    SetCancelQuietly(false);
    maxFileDate_ = 0;
    fileCount_ = 0;
    totalPacked_ = totalUnpacked_ = 0;
    progressByFile_ = progressByArchive_ = 0;
    bytesToDo_ = totalToDo_ = 0;
    filesAdded_ = filesDeleted_ = 0;
    ProgressHook = [this](int64_t d, int64_t t, int64_t a) { DefaultProgress(d, t, a); };
    entries_.Clear();

    RemoveStaleTemporaries(tempDir_);
    if (!archiveFile_.empty()) {
        const std::string beside = RemoveBackslash(ExtractFilePath(os::FullPathName(archiveFile_)));
        if (!SameText(beside, RemoveBackslash(os::FullPathName(tempDir_)))) RemoveStaleTemporaries(beside);
    }
    if (!archiveFile_.empty()) CompressArchive();

    fileCount_ = switch_ == swDelete ? filesDeleted_ : filesAdded_;
    return fileCount_;
}

void TCompBase::OutputWriteFailed(TStream* Output) {
    auto* file = dynamic_cast<TFileStream*>(Output);
    ReportError(archiveFile_, file ? file->FileName() : std::string(), "0", kWriteFailed);
}

void TCompBase::CheckWritable() {
    if (IsWritableFile(archiveFile_)) return;
    if (!OnNonWriteableArchive) RaiseError(archiveFile_, "", "0", kWriteFailed);
    bool writeToFile = false;
    Paused([&] { OnNonWriteableArchive(this, archiveFile_, writeToFile); });
    // No means no: the archive and its attributes stay as they are.
    if (!writeToFile) RaiseError(archiveFile_, "", "0", kWriteFailed);
    if (!os::SetAttributes(archiveFile_, os::faArchive) || !IsWritableFile(archiveFile_))
        RaiseError(archiveFile_, "", "0", kWriteFailed);
}

void TCompBase::ReadArchiveHeaders() {
    struct Close {
        TCompBase& c;
        ~Close() { c.oldArchive_.reset(); }
    } close{*this};
    oldArchive_ = std::make_unique<TFileStream>();
    if (!oldArchive_->Open(archiveFile_, os::OpenMode::Read)) RaiseError(archiveFile_, "", "0", kOpenFailed);
    oldArchive_->SetBuffer(kWalkBuffer);
    for (int more = ReadFirstHeader(); more != 0 && !cancel_; more = ReadNextHeader()) {
        HeaderRead();
        ++fileCount_;
        if (OnRead) OnRead(this, ClampToInt(readHeader_.Offset), fileCount_);
    }
}

int TCompBase::ReadFirstHeader() {
    headersToRead_ = -1;
    headerPos_ = scanPosition_ - 1;
    return ReadNextHeader();
}

void TCompBase::CompressArchive() {
    newArchive_ = !os::FileExists(archiveFile_);
    scanPosition_ = newArchive_ ? 1 : std::max<int64_t>(arcOffset_, 1);

    if (switch_ == swRead) {
        if (!newArchive_) ReadArchiveHeaders();
        return;
    }
    if (switch_ == swDelete && newArchive_) RaiseError(archiveFile_, "", "0", kNothingToDo);
    if (!newArchive_) CheckWritable();

    TRunScope run(*this, this);  // OnActivate now, OnDeactivate on the way out
    // Declared after the scope: runs first on the way out, so the files are
    // closed and the temporary archive is gone before OnDeactivate.
    struct Cleanup {
        TCompBase& c;
        ~Cleanup() {
            c.tempArchive_.reset();
            c.oldArchive_.reset();
            c.inputFile_.Close();
            c.entries_.Clear();
            c.current_ = nullptr;
            c.currentIndex_ = -1;
            c.verifyPass_ = false;
            if (!c.keepTemp_ && !c.tempName_.empty() && os::FileExists(c.tempName_)) os::FileDelete(c.tempName_);
            c.tempName_.clear();
        }
    } cleanup{*this};

    keepTemp_ = false;
    replaceFailure_.clear();
    oldSize_ = -1;
    oldWrite_ = 0;
    if (!newArchive_) FileStamp(archiveFile_, oldSize_, oldWrite_);
    tempName_ = os::MakeTempFile(tempDir_, "dvx");
    if (tempName_.empty()) RaiseError("TempFile", "", "0", kOpenFailed);
    tempArchive_ = std::make_unique<TFileStream>();
    if (!tempArchive_->Open(tempName_, os::OpenMode::Create)) RaiseError(tempName_, "", "0", kOpenFailed);
    tempArchive_->SetBuffer(kOutputBuffer);
    if (!newArchive_) {
        oldArchive_ = std::make_unique<TFileStream>();
        if (!oldArchive_->Open(archiveFile_, os::OpenMode::Read)) RaiseError(archiveFile_, "", "0", kOpenFailed);
        oldArchive_->SetBuffer(kHeaderBuffer);
        // An executable stub in front stays in front.
        const int64_t stub = std::min<int64_t>(scanPosition_ - 1, oldArchive_->Size());
        if (stub > 0) {
            oldArchive_->Seek(0);
            StoreData(*oldArchive_, *tempArchive_, stub);
        }
        // Deleting takes what FileSpec names, whatever ExcludeSpec says; the
        // property itself is left alone.
        std::vector<std::string> noExcludes;
        TSwapGuard<std::vector<std::string>> excludes(excludeSpec_,
                                                      switch_ == swDelete ? noExcludes : excludeSpec_);
        ReadHeaders();
    }
    if (switch_ == swDelete && filesDeleted_ == 0) {
        // No entry goes by any of the names: say so, and leave the archive
        // as it is.
        for (const std::string& spec : fileSpec_) ReportError(spec, "", "0", kFileNotFound);
        if (fileSpec_.empty()) ReportError(archiveFile_, "", "0", kNothingToDo);
        return;
    }

    UpdateArchive();
    PostProcess();

    std::vector<std::pair<std::string, std::string>> held;
    if (switch_ == swMove && success_) held = HeldSources();
    tempArchive_.reset();
    oldArchive_.reset();
    entries_.Clear();
    if (!held.empty()) DeleteMovedSources(held);
}

std::vector<std::pair<std::string, std::string>> TCompBase::HeldSources() const {
    // A source whose entry stayed behind in another version (a changed file
    // not put in its place) is the only copy of what it holds now: it stays.
    // So does one left out of the run.
    std::vector<std::pair<std::string, std::string>> held;
    for (int i = 0; i < entries_.Count(); ++i) {
        const THeadObject& e = entries_[i];
        if (e.Written || (e.Kept() && !e.SourcePath.empty())) held.emplace_back(e.Name, e.SourcePath);
    }
    return held;
}

void TCompBase::GatherAll() {
    if (!RefreshArchiveDrive()) cancel_ = true;
    for (int i = 0; i < static_cast<int>(fileSpec_.size()); ++i) {
        os::ProcessMessages();
        if (cancel_) break;
        GatherFileSpec(i);
    }
    // A cancelled run writes nothing: the old archive stays as it was.
    if (cancel_) RaiseError(archiveFile_, "", "0", kUserAborted);
    bytesToDo_ = totalToDo_ = totalUnpacked_;
}

void TCompBase::UpdateArchive() {
    if (switch_ != swDelete) {
        GatherAll();
    } else {
        if (!RefreshArchiveDrive()) cancel_ = true;
        if (cancel_) RaiseError(archiveFile_, "", "0", kUserAborted);
        bytesToDo_ = totalToDo_ = totalUnpacked_;
    }
    WriteEntries();
    if (cancel_) RaiseError(archiveFile_, "", "0", kUserAborted);
    FinishArchive();
    if (success_) ReportEntries();
}

void TCompBase::WriteEntries() {
    static const uint8_t zeros[512] = {};
    for (int i = 0; i < entries_.Count(); ++i) {
        if (cancel_) return;
        THeadObject& e = entries_[i];
        if (e.State == THeadObject::hsNew) {
            const int64_t start = tempArchive_->Position();
            current_ = &e;
            currentIndex_ = i;
            bool ok;
            try {
                ok = CompressFile();
            } catch (...) {
                inputFile_.Close();
                current_ = nullptr;
                throw;
            }
            inputFile_.Close();
            current_ = nullptr;
            currentIndex_ = -1;
            if (ok) {
                e.Written = true;
                ++filesAdded_;
            } else {
                // Whatever a refused file left behind is cut off again.
                e.State = THeadObject::hsDropped;
                if (start >= 0 && tempArchive_->Position() != start) tempArchive_->SetSize(start);
            }
        } else if (e.State == THeadObject::hsKept) {
            // Kept entries that follow each other in the old archive go
            // over in one copy of their whole run.
            const int64_t start = e.Offset;
            int64_t size = KeptSize(e);
            int last = i;
            while (arcType_ != atTar && last + 1 < entries_.Count()) {
                const THeadObject& next = entries_[last + 1];
                if (next.State != THeadObject::hsKept || next.Offset != start + size) break;
                size += KeptSize(next);
                ++last;
            }
            const int64_t to = tempArchive_->Position();
            for (int k = i; k <= last; ++k) entries_[k].NewOffset = to + (entries_[k].Offset - start);
            if (start < 0 || !oldArchive_ || !oldArchive_->Seek(start)) RaiseError(archiveFile_, "", "0", kSeekError);
            CopyKept(size);
            if (arcType_ == atTar && size % 512 != 0)
                CompressWriteHook(tempArchive_.get(), false, 512 - size % 512, 0, false, zeros);
            i = last;
        }
    }
}

int64_t TCompBase::KeptSize(const THeadObject& E) {
    return E.CopySize > 0 ? E.CopySize : GetLocalHeaderSize() + static_cast<int64_t>(E.Name.size()) + E.PackedSize;
}

void TCompBase::CopyKept(int64_t Count) {
    int64_t done = 0;
    while (done < Count) {
        // A half-copied entry must not end up in an archive.
        if (cancel_) RaiseError(archiveFile_, "", "0", kUserAborted);
        const int64_t want = std::min<int64_t>(Count - done, static_cast<int64_t>(kOutputBuffer) * 8);
        const int64_t from = oldArchive_->Position();
        const int64_t got = tempArchive_->CopyRange(*oldArchive_, want);
        done += std::max<int64_t>(got, 0);
        bytesToDo_ -= std::max<int64_t>(got, 0);
        if (got != want) {
            // The old archive had the bytes: the write fell short.
            if (from >= 0 && from + want <= oldArchive_->Size()) {
                OutputWriteFailed(tempArchive_.get());
                throw E_RAISE(kWriteFailed);
            }
            RaiseError(archiveFile_, "", "0", kShortRead);
        }
        ReportProgress(done, Count);
        os::ProcessMessages();
    }
}

void TCompBase::FlushTempArchive() {
    // What is still buffered is the tail of the last write: when it does
    // not fit, that write fell short, as if it had not been buffered.
    if (tempArchive_->Flush()) return;
    OutputWriteFailed(tempArchive_.get());
    throw E_RAISE(kWriteFailed);
}

void TCompBase::RewriteHeader(int64_t Offset, const uint8_t* Header, size_t Size) {
    const int64_t end = tempArchive_->Position();
    if (!tempArchive_->Seek(Offset)) RaiseError(archiveFile_, "", "0", kSeekError);
    CompressWriteHook(tempArchive_.get(), false, static_cast<int64_t>(Size), 0, false, Header);
    if (!tempArchive_->Seek(end)) RaiseError(archiveFile_, "", "0", kSeekError);
}

void TCompBase::CutTempArchive(int64_t At) {
    if (tempArchive_->SetSize(At) && tempArchive_->Seek(At)) return;
    // What was still buffered of the attempt did not fit: the report names
    // the temporary archive, as for any write that fell short.
    OutputWriteFailed(tempArchive_.get());
    throw E_RAISE(kWriteFailed);
}

bool TCompBase::StoresAsIs(const std::string& SourcePath) const {
    if (!storeAlreadyCompressed_) return false;
    const std::string ext = UpperCase(ExtractFileExt(SourcePath));
    return ext != ".EXE" && ArcExtIndex(ext) >= 0;
}

bool TCompBase::SetAside(const std::string& Name, std::string (*Shown)(const std::string&)) {
    if (verifyPass_) {
        THeadObject e;
        e.Name = Name;
        entries_.Add(std::move(e));
        return true;
    }
    if (switch_ == swDelete && MatchesFileSpec(Shown(Name), false)) {
        ++filesDeleted_;
        return true;
    }
    return false;
}

void TCompBase::SumEntryTotals() {
    int64_t packed = 0, unpacked = 0;
    for (int i = 0; i < entries_.Count(); ++i) {
        if (entries_[i].Dropped()) continue;
        packed += entries_[i].PackedSize;
        unpacked += entries_[i].UnpackedSize;
    }
    totalPacked_ = packed;
    totalUnpacked_ = unpacked;
}

void TCompBase::ReportWritten(size_t MinHeader, const std::function<void(const THeadObject&)>& Describe) {
    SumEntryTotals();
    if (switch_ == swDelete) return;
    for (int i = 0; i < entries_.Count(); ++i) {
        const THeadObject& e = entries_[i];
        if (!e.Written || e.Header.size() < MinHeader) continue;
        Describe(e);
        if (OnRead) OnRead(this, ClampToInt(e.Offset), i + 1);
    }
}

void TCompBase::FinishArchive() {
    // Deleting the last entries leaves an empty archive, not the old one.
    if (entries_.Empty() && !(switch_ == swDelete && filesDeleted_ > 0)) return;
    FlushTempArchive();
    const bool closed = tempArchive_->Close();
    if (oldArchive_) oldArchive_->Close();
    success_ = false;
    // A temporary that did not close cleanly may lack its last blocks: it
    // is no copy worth keeping.
    if (closed && RenameTempArchive(tempName_, archiveFile_)) {
        success_ = true;
        return;
    }
    // Nothing went into the archive after all.
    filesAdded_ = filesDeleted_ = 0;
    ReportError(archiveFile_, closed ? replaceFailure_ : tempName_, "0", kWriteFailed);
    // The temporary is worth keeping only when it is the one complete copy
    // left: the old archive is gone or changed under the run. A temporary
    // that did not close cleanly may lack its last blocks, and one beside a
    // whole old archive (or beside sources a new one was made of) holds
    // nothing that is not still there.
    int64_t size = -1;
    uint64_t write = 0;
    const bool oldWhole =
        newArchive_ || (FileStamp(archiveFile_, size, write) && size == oldSize_ && write == oldWrite_);
    if (closed && !oldWhole && os::FileExists(tempName_))
        KeepTemporary();
    else if (os::FileExists(tempName_))
        os::FileDelete(tempName_);
}

void TCompBase::KeepTemporary() {
    keepTemp_ = true;
    os::SetAttributes(tempName_, os::faReadOnly);
    ReportError(archiveFile_, tempName_, "0", kArchiveUpdateFailed);
}

void TCompBase::DeleteMovedSources(const std::vector<std::pair<std::string, std::string>>& Held) {
    progressByFile_ = progressByArchive_ = 0;
    if (ProgressHook) ProgressHook(0, 0, 0);
    if (verifyBeforeDelete_) {
        // Only what the new archive is seen to hold is deleted.
        oldArchive_ = std::make_unique<TFileStream>();
        if (!oldArchive_->Open(archiveFile_, os::OpenMode::Read)) {
            ReportError(archiveFile_, "", "0", kOpenFailed);
            return;
        }
        entries_.Clear();
        verifyPass_ = true;
        ReadHeaders();
        verifyPass_ = false;
        oldArchive_.reset();
    }
    for (const auto& [name, source] : Held) {
        if (verifyBeforeDelete_ && entries_.IndexOf(name) < 0) continue;
        if (!EraseFile(source, deleteOptions_ == doAllowUndo)) ReportError(source, "", "0", kDeleteFailed);
    }
    entries_.Clear();
}

}  // namespace bramble
