#include "engine/core/unbase.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/core/helpers.h"
#include "engine/core/messages.h"
#include "engine/core/os.h"

namespace bramble {

namespace {

constexpr int64_t kBlockSize = 32768;

// Kinds whose outside libraries open the archive themselves.
bool OpensItself(TArcType t) {
    return t == atACE || t == atAceExe || t == atCab || t == atRar || t == atRarExe;
}

// An entry's file that must go may have been given the entry's read-only
// attribute already.
void RemoveFile(const std::string& Name) {
    if (os::FileDelete(Name) || !os::FileExists(Name)) return;
    os::SetAttributes(Name, os::faArchive);
    os::FileDelete(Name);
}

// A name as Windows compares it, for the run's record of the files it
// wrote: ASCII letters in one case.
std::string WrittenKey(const std::string& Name) { return UpperCase(Name); }

// A new empty file beside Name, in the same folder so that it can take
// Name's place by a rename; its name, or empty.
std::string StandInFor(const std::string& Name) {
    const std::string dir = ExtractFilePath(Name);
    return dir.empty() ? std::string() : os::MakeTempFile(dir, "dvx");
}

}  // namespace

std::string DriveOfPath(const std::string& Path) {
    if (IsUNCPath(Path)) {
        size_t p = Path.find_first_of("\\/", 2);
        p = p == std::string::npos ? std::string::npos : Path.find_first_of("\\/", p + 1);
        return p == std::string::npos ? Path : Path.substr(0, p);
    }
    if (Path.size() >= 2 && Path[1] == ':') return Path.substr(0, 2);
    std::string cur = os::CurrentDir();
    if (cur.size() >= 2 && cur[1] == ':') return cur.substr(0, 2);
    return {};
}

int TUnBase::Extract(TZipCommon* HandOverFrom) {
    InputSource = isArchive;
    OutputTarget = otFile;
    return ExecuteExtract(HandOverFrom);
}

int TUnBase::Test(TZipCommon* HandOverFrom) {
    OutputTarget = otTest;
    return ExecuteExtract(HandOverFrom);
}

int TUnBase::ExecuteExtract(TZipCommon* HandOverFrom) {
    fileCount_ = 0;
    totalPacked_ = totalUnpacked_ = 0;
    progressByFile_ = progressByArchive_ = 0;
    bytesToDo_ = totalToDo_ = 0;
    maxFileDate_ = 0;
    SetCancelQuietly(false);
    ProgressHook = [this](int64_t d, int64_t t, int64_t a) { DefaultProgress(d, t, a); };
    if (cpuType_ == cpt80486) cpuType_ = cptAuto;

    // Whatever the reader does on its way through volumes, and however the
    // run ends, the component is left as it was found: archive name (and
    // its kind), files closed, entry list freed.
    struct Restore {
        TUnBase& c;
        std::string archive;
        int raising = std::uncaught_exceptions();
        ~Restore() {
            c.inFile_.Close();
            c.DropPendingOutput();
            c.outFile_.Close();
            // A run that ends inside an entry (cancelled, or raised) leaves
            // no part of it behind; a file standing in for a taken name
            // never stays, and the name keeps its file.
            if (!c.entryFile_.empty() &&
                (c.cancel_ || std::uncaught_exceptions() > raising || !c.replaces_.empty()))
                RemoveFile(c.entryFile_);
            c.entryFile_.clear();
            c.replaces_.clear();
            c.written_.clear();
            c.tempOutput_.reset();
            c.fileList_.Clear();
            if (c.archiveFile_ != archive) {
                int count = c.fileCount_;
                c.SetArchiveFile(archive);
                c.fileCount_ = count;
            }
        }
    } restore{*this, archiveFile_};

    if (archiveFile_.empty()) RaiseError(archiveFile_, "", "0", kFileNotFound);
    if (!CanExtractArcType(arcType_)) RaiseError(archiveFile_, "", "0", kUnsupportedArchiveType);
    if (!OpensItself(arcType_) && !inFile_.Open(archiveFile_, os::OpenMode::Read))
        RaiseError(archiveFile_, "", "0", kOpenFailed);

    TRunScope run(*this, HandOverFrom);  // OnActivate ... OnDeactivate

    password_.clear();
    outputName_.clear();
    entryName_.clear();
    entryFile_.clear();
    replaces_.clear();
    written_.clear();
    pendingFile_.clear();
    // Folders seen in an earlier run may have gone since.
    folders_.Forget();
    scanEnd_ = arcFileSize_;
    scanPosition_ = arcOffset_;

    if (OutputTarget == otFile || OutputTarget == otTempStream || OutputTarget == otCallerStream) {
        // A disk manager of its own: the component's one stays on the
        // archive's drive, which a spanned set keeps asking about.
        std::string dir = extractDir_.empty() ? ExtractFilePath(archiveFile_) : extractDir_;
        TDiskManager output;
        output.SetDrive(DriveOfPath(dir));
        outputDriveType_ = output.DriveType();
        // Cancel at the question about a drive without its disk ends the
        // run, as Cancel at a disk request does.
        if (!output.LastRefresh()) {
            SetCancelQuietly(true);
            return fileCount_;
        }
    }

    fileList_.Clear();
    ExtractArchive();
    return fileCount_;
}

bool TUnBase::NameEntry(const std::string& Stored, std::string (*Shown)(const std::string&), int64_t Size,
                        std::string& FN) {
    std::string outPath = ConvertFileName(Stored);
    if (outPath.empty()) {
        NameRefused(Shown(Stored), Size);
        return false;
    }
    FN = OutputToFile() ? std::move(outPath) : Shown(Stored);
    return true;
}

bool TUnBase::NameUtf8Entry(const std::string& Stored, int64_t Size, std::string& FN) {
    std::string outPath = ConvertUtf8Name(Stored);
    if (outPath.empty()) {
        NameRefused(Utf8ToAnsiName(Stored), Size);
        return false;
    }
    FN = OutputToFile() ? std::move(outPath) : Utf8ToAnsiName(Stored);
    return true;
}

TPrepareResult TUnBase::PrepareExtractFile(std::string& FN, bool& Exists, TDateTime FileDate) {
    const bool toFile = OutputToFile();
    // A file that stood in for a taken name of an entry the reader never
    // ended is no file of the user's.
    if (!replaces_.empty() && !entryFile_.empty()) {
        outFile_.Close();
        RemoveFile(entryFile_);
    }
    entryFile_.clear();
    replaces_.clear();
    entryOrigin_ = {NameStored(), NameLost()};
    timer_.Pause();
    struct Resume {
        TdvxTimer& t;
        ~Resume() { t.Resume(); }
    } resume{timer_};

    uint32_t dos = DateTimeToFileDate(FileDate);
    if (dos > maxFileDate_) maxFileDate_ = dos;

    if (OnProgress) {
        progressByFile_ = 0;
        if (ProgressHook) ProgressHook(0, 0, totalToDo_);
    }

    // Only an output that would be written over is worth a question; a test
    // run, or output into a stream, writes no file at all.
    Exists = toFile && !outputName_.empty() && OutputTaken();
    // An entry named like the archive, extracted beside it, would empty the
    // archive as it is being read: it fails before anyone is asked.
    const auto isArchive = [this](const std::string& name) {
        return OutputTarget == otFile && os::SameFile(name, archiveFile_);
    };
    if (Exists && isArchive(outputName_)) {
        EntryFailed(outputName_, kSameInputAndOutput, 0);
        return prSkip;
    }
    // Names that lost characters on their way to the disk may meet: of two
    // entries written to one file, one would be lost, and the run would
    // still count both. The later one fails before anyone is asked.
    if (Exists && OutputTarget == otFile && LandsOnAnother()) {
        EntryFailed(outputName_, kInvalidFileName, 0);
        return prSkip;
    }
    if (confirmOverwrites_ && Exists) {
        if (OnFileExists)
            OnFileExists(this, outputName_, FileDate, overwriteMode_);
        else
            overwriteMode_ = omSkip;
    }
    if (Exists && (overwriteMode_ == omSkip || cancel_)) return cancel_ ? prStop : prSkip;

    ++fileCount_;
    std::string name = toFile ? outputName_ : FN;
    bool extract = true;
    if (OnBegin) OnBegin(this, name, fileCount_, extract);
    if (cancel_ || !extract) DropPendingOutput();
    if (cancel_) return prStop;
    if (!extract) {
        // Refused entries are not handled, so they are not counted.
        --fileCount_;
        return prSkip;
    }
    if (toFile && OnRenameCompressedFile) {
        const std::string given = name;
        OnRenameCompressedFile(this, name);
        // The new name is made when the output is opened, as any name
        // the entry did not find taken.
        if (name != given) DropPendingOutput();
        if (name != given && isArchive(name)) {
            --fileCount_;
            EntryFailed(name, kSameInputAndOutput, 0);
            return prSkip;
        }
    }
    if (name.empty()) {
        --fileCount_;
        DropPendingOutput();
        return prSkip;
    }
    if (toFile)
        outputName_ = name;
    else
        FN = name;
    entryName_ = name;
    if (cancel_) DropPendingOutput();
    return cancel_ ? prStop : prExtract;
}

bool TUnBase::OutputTaken() {
    DropPendingOutput();
    // One call that creates the file where the name is free, instead of a
    // look at the name and then a create: under Wine each lookup of a name
    // that is not there reads the whole folder. A name that is taken, or a
    // create that failed for any other cause, is looked at as before.
    if (OutputTarget == otFile && !libraryWritesFiles_ && outputName_.size() <= os::MaxPathLength()) {
        outFile_.Close();
        if (outFile_.Open(outputName_, os::OpenMode::CreateNew)) {
            pendingFile_ = entryFile_ = outputName_;
            return false;
        }
        // No folder, no file in it: the folder is made with the output.
        if (os::LastNameError() == os::NameError::NoFolder) return false;
    }
    return os::FileExists(outputName_);
}

bool TUnBase::LandsOnAnother() const {
    if (written_.empty()) return false;
    const auto it = written_.find(WrittenKey(outputName_));
    if (it == written_.end()) return false;
    // The same stored name again (an archive that was added to) is the same
    // file, written over as the overwrite rules say.
    return (entryOrigin_.lost || it->second.lost) && it->second.stored != entryOrigin_.stored;
}

void TUnBase::DropPendingOutput() {
    if (pendingFile_.empty()) return;
    outFile_.Close();
    RemoveFile(pendingFile_);
    if (entryFile_ == pendingFile_) entryFile_.clear();
    pendingFile_.clear();
}

void TUnBase::FinishEntry(const std::string& FN, const std::string& Target, bool Pass, uint32_t Attr,
                          uint32_t DosDate) {
    if (OutputTarget == otFile)
        RestoreFileStamp(Attr, DosDate, Target);
    else
        CloseOutput();
    // Every entry gets its verdict: one whose decoding failed has had its
    // fault reported, but without OnEnd nothing else says it failed.
    if (!EndEntry(FN, Pass) && !Pass) ReportError(FN, "", "0", kCrcCheckFailed);
}

bool TUnBase::OpenOutput(const std::string& Name, TStream* Stream) {
    if (OutputTarget != otFile) return TZipCommon::OpenOutput(Name, Stream);
    if (!pendingFile_.empty() && Name == pendingFile_ && outFile_.IsOpen()) {
        ResetTextMode();
        pendingFile_.clear();
        entryFile_ = Name;
        return true;
    }
    DropPendingOutput();
    if (!entryFile_.empty() && (Name == entryFile_ || Name == replaces_)) {
        // Opened again within one entry (another password tried): the file
        // the entry made, or the one standing in for the taken name, starts
        // over.
        ResetTextMode();
        outFile_.Close();
        return outFile_.Open(entryFile_, os::OpenMode::Create);
    }
    replaces_.clear();
    if (!OpenOutputFile(Name)) return false;
    entryFile_ = outFile_.FileName();
    return true;
}

bool TUnBase::OpenOutputFile(const std::string& Name) {
    if (Name.empty()) return false;
    ResetTextMode();
    // Refused whole before any of its folders is made.
    if (Name.size() > os::MaxPathLength()) return false;
    const std::string dir = ExtractFilePath(Name);
    const bool trusted = !dir.empty() && folders_.Knows(dir);
    const auto force = [&] {
        if (dir.empty()) return true;
        try {
            folders_.Force(dir);
            return true;
        } catch (const Exception&) {
            return false;
        }
    };
    if (!force()) return false;
    outFile_.Close();
    if (outFile_.Open(Name, os::OpenMode::CreateNew)) return true;
    if (trusted && os::LastNameError() == os::NameError::NoFolder) {
        // A folder this run made or found has gone since: the cache is no
        // longer to be believed, and the folder is made again.
        folders_.Forget();
        if (!force()) return false;
        if (outFile_.Open(Name, os::OpenMode::CreateNew)) return true;
    }
    // A file whose name is taken, as the overwrite rules have allowed, is
    // not written over: should the entry fail, the file there is kept.
    if (os::IsRegularFile(Name)) return OpenStandIn(Name);
    // Anything else there (a device, a link) is written through, as ever.
    if (outFile_.Open(Name, os::OpenMode::Create)) return true;
    const uint32_t attr = os::GetAttributes(Name);
    if (attr != os::kInvalidAttributes && (attr & os::faReadOnly)) {
        os::SetAttributes(Name, attr & ~os::faReadOnly);
        return outFile_.Open(Name, os::OpenMode::Create);
    }
    return false;
}

bool TUnBase::OpenStandIn(const std::string& Name) {
    const std::string standIn = StandInFor(Name);
    if (standIn.empty()) return false;
    if (!outFile_.Open(standIn, os::OpenMode::Create)) {
        RemoveFile(standIn);
        return false;
    }
    replaces_ = Name;
    return true;
}

std::string TUnBase::LibraryOutputFor(const std::string& Target) {
    replaces_.clear();
    if (!os::FileExists(Target)) return Target;
    std::string standIn = StandInFor(Target);
    if (standIn.empty()) return {};
    // The library makes the file itself, as it makes any new one.
    os::FileDelete(standIn);
    replaces_ = Target;
    return standIn;
}

bool TUnBase::PutInPlace() {
    if (entryFile_.empty()) return true;
    if (outFile_.IsOpen() && outFile_.FileName() == entryFile_) outFile_.Close();
    // One step that leaves the name holding the old file or the new one.
    // The overwrite rules have allowed a read-only file to be replaced.
    if (os::FileRename(entryFile_, replaces_)) return true;
    const uint32_t attr = os::GetAttributes(replaces_);
    if (attr != os::kInvalidAttributes && (attr & os::faReadOnly)) {
        os::SetAttributes(replaces_, attr & ~os::faReadOnly);
        if (os::FileRename(entryFile_, replaces_)) return true;
        os::SetAttributes(replaces_, attr);
    }
    ReportError(replaces_, "", "0", kWriteFailed);
    return false;
}

bool TUnBase::EndEntry(const std::string& FN, bool Pass) {
    // A file made when the entry began and never written is no part of it.
    DropPendingOutput();
    if (Pass && !replaces_.empty()) Pass = PutInPlace();
    if (!Pass && !entryFile_.empty()) {
        // Stamped or not, what it holds is not the entry. A file that was
        // there before keeps what it held: the entry was written beside it.
        outFile_.Close();
        RemoveFile(entryFile_);
    } else if (Pass && !entryFile_.empty()) {
        written_.insert_or_assign(WrittenKey(replaces_.empty() ? entryFile_ : replaces_), entryOrigin_);
    }
    entryFile_.clear();
    replaces_.clear();
    if (!OnEnd) return false;
    OnEnd(this, FN, Pass);
    return true;
}

bool TUnBase::OpenEntryOutput(const std::string& FN, const std::string& Target, int64_t Size) {
    if (OpenOutput(Target, OutputStreamArg())) return true;
    OutputRefused(FN, Target, Size);
    return false;
}

void TUnBase::OutputRefused(const std::string& FN, const std::string& Target, int64_t Size) {
    ReportError(Target, "", "0", kOpenFailed);
    SkipBytes(Size);
    EndEntry(FN, false);
}

void TUnBase::EntryFailed(const std::string& FN, int Code, int64_t Size) {
    ReportError(FN, "", "0", Code);
    SkipBytes(Size);
    EndEntry(FN, false);
}

void TUnBase::NameRefused(const std::string& Shown, int64_t Size) {
    SkipBytes(Size);
    EndEntry(Shown, false);
}

void TUnBase::DiscardOutput() {
    if (OutputTarget != otFile) {
        CloseOutput();
        return;
    }
    DropPendingOutput();
    outFile_.Close();
    if (!entryFile_.empty()) RemoveFile(entryFile_);
    entryFile_.clear();
    replaces_.clear();
}

void TUnBase::RestoreFileStamp(uint32_t Attr, uint32_t DosDate, const std::string& FN) {
    if (OutputTarget != otFile) return;
    if (DosDate > maxFileDate_) maxFileDate_ = DosDate;
    // The entry's own output name is copied, as closing the output may
    // move on from it; a name given is used as it is. An entry replacing a
    // file is still in the one standing in for it.
    const std::string own = FN.empty() ? outputName_ : std::string();
    const std::string& given = FN.empty() ? own : FN;
    const std::string& name = !replaces_.empty() && given == replaces_ ? entryFile_ : given;

    uint32_t date = DosDate;
    switch (dateAttribute_) {
        case daFileDate: break;
        case daSysDate: date = FileTimeToDosDate(os::NowFileTime()); break;
        case daMaxFileDate: date = maxFileDate_; break;
    }
    os::FileTimes times;
    times.lastWrite = DosDateToFileTime(date);
    // Only the DOS bits: a Unix mode in the high half is not an attribute,
    // and directory or volume bits on a file make no sense.
    const uint32_t dos = Attr & (os::faReadOnly | os::faHidden | os::faSysFile | os::faArchive);
    const bool attributes = restoreFileAttr_ && dos != 0 && dos != os::faArchive;
    // Stamped through the handle while it is open, where the platform lets
    // it: the name is not looked up again. Whatever it could not do is done
    // by name once the file is closed.
    // What is still buffered goes first: the times must follow the last
    // write, and a write that fails here is the close's failure.
    const bool open = outFile_.IsOpen() && outFile_.FileName() == name;
    const bool flushed = !open || outFile_.Flush();
    const bool stamped = open && flushed && outFile_.Handle().SetTimes(times);
    const bool marked = open && flushed && attributes && outFile_.Handle().SetAttributes(dos);

    const bool closed = CloseOutput() && flushed;
    if (!closed) ReportError(given, "", "0", kCloseFailed);
    if (!stamped) os::SetTimes(name, times);
    if (attributes && !marked) os::SetAttributes(name, dos);
}

void TUnBase::OutputWriteFailed(TStream* Output) {
    std::string name = entryName_;
    if (Output == &outFile_) {
        name = outFile_.FileName();
        outFile_.Close();
        os::FileDelete(name);
        // A file standing in for a taken name is the entry's under that name.
        if (!replaces_.empty() && name == entryFile_) name = replaces_;
        entryFile_.clear();
        replaces_.clear();
    }
    ReportError(name, "", "0", kWriteFailed);
}

void TUnBase::ReportProgress(int64_t Done, int64_t Total) {
    progressByFile_ = static_cast<uint8_t>(PercentOf(Done, Total));
    progressByArchive_ = static_cast<uint8_t>(PercentOf(totalToDo_ - bytesToDo_, totalToDo_));
    if (ProgressHook) ProgressHook(Done, Total, totalToDo_);
}

bool TUnBase::UnStore(int64_t PackedSize, int CrcKind, bool Decrypt, TStream* Input) {
    const bool garbled = arcType_ == atArj || arcType_ == atArjExe;
    const size_t need = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(PackedSize, 1), kBlockSize));
    if (storeBuffer_.size() < need) storeBuffer_.resize(need);
    uint8_t* const buffer = storeBuffer_.data();
    TStream* out = OutputStreamArg();
    int64_t left = PackedSize;
    while (left > 0) {
        if (cancel_) return false;
        const int64_t want = std::min<int64_t>(left, kBlockSize);
        const int64_t got = ReadHook(Input, want, 0, Decrypt && garbled, buffer);
        if (got <= 0) RaiseError(archiveFile_, "", "0", kShortRead);
        ExtractWriteHook(out, true, got, CrcKind, Decrypt && !garbled, buffer);
        left -= got;
        bytesToDo_ -= got;
        ReportProgress(PackedSize - left, PackedSize);
    }
    return !cancel_;
}

}  // namespace bramble
