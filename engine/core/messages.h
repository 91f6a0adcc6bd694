// The engine's numbered messages. Every engine error carries one id; the
// application shows the text. E_RAISE is the engine's one exception class.
#pragma once

#include <string>

#include "engine/core/exception.h"

namespace bramble {

// The name of every id of the message table (messages.cpp, which holds the
// texts), in its order. Code says the name, never the number: the numbers
// are fixed, since the programs compare them and the Windows string tables
// are keyed by them. Each name says what its text says;
// tools/check-message-ids keeps this list and the table in step and fails
// on a bare id in the product's code. Plain int constants, so that every
// call taking or comparing an int takes them as they are.
inline constexpr int kFileReadOnly = 25102;
inline constexpr int kFileHidden = 25103;
inline constexpr int kFileIsSystem = 25104;
inline constexpr int kFileIsDirectory = 25105;
inline constexpr int kFileIsVolumeId = 25106;
inline constexpr int kInvalidFileAttribute = 25107;
// The header of the archive or of an entry is not what its format says.
inline constexpr int kBadFileHeader = 25108;
// Also the decoders' word for data that does not decode, or decodes to more
// or less than the entry's size.
inline constexpr int kBadBlock = 25109;
inline constexpr int kBadHuffmanCode = 25120;
inline constexpr int kInvalidCode = 25121;
inline constexpr int kInvalidCommentHeader = 25122;
inline constexpr int kNoBeginLine = 25123;
inline constexpr int kIncorrectBitCount = 25134;
inline constexpr int kBrokenVolumeChain = 25135;
// Also a write that fell short: the disk is full.
inline constexpr int kWriteFailed = 25136;
inline constexpr int kCloseFailed = 25137;
inline constexpr int kIncompleteCodeSet = 25138;
inline constexpr int kCorruptInput = 25139;
// "Error creating dir": an entry's folder could not be made while
// extracting. kCannotCreateDir's text is the one for a folder path that
// cannot be made at all.
inline constexpr int kCreateDirFailed = 25150;
inline constexpr int kCrcCheckFailed = 25151;
inline constexpr int kInvalidDecodeTree = 25152;
inline constexpr int kDiskLabelWriteFailed = 25153;
// Spanned disks that cannot be told apart: neither label nor serial number.
inline constexpr int kNoLabelOrSerial = 25154;
inline constexpr int kNotEnoughDiskSpace = 25155;
inline constexpr int kCannotCreateDir = 25156;
inline constexpr int kInvalidDirectory = 25157;
inline constexpr int kInvalidDirectoryUsingCurrent = 25158;
inline constexpr int kDiskFull = 25159;
// The text follows a drive's root: "A:\is not accessible."
inline constexpr int kNotAccessible = 25160;
inline constexpr int kEofNotFound = 25161;
inline constexpr int kUnexpectedEof = 25166;
inline constexpr int kUnexpectedEol = 25167;
inline constexpr int kEolNotFound = 25168;
inline constexpr int kDeleteFailed = 25169;
inline constexpr int kExecFailed = 25170;
inline constexpr int kSameInputAndOutput = 25171;
inline constexpr int kFileNotFound = 25172;
inline constexpr int kFileSizeDiffers = 25173;
inline constexpr int kUnknownFlags = 25230;
inline constexpr int kOpenFailed = 25235;
// "Error reading file or unexpected end of file": a read came back with less
// than it asked for, mostly because the data ends before the entry does.
inline constexpr int kShortRead = 25236;
inline constexpr int kHeaderCrcError = 25237;
inline constexpr int kHeaderIdError = 25238;
inline constexpr int kUnexpectedLineBreak = 25239;
inline constexpr int kLineBeforeBegin = 25240;
inline constexpr int kSkippedIllegalChar = 25241;
// "Invalid or unsupported archive type for this operation".
inline constexpr int kUnsupportedArchiveType = 25242;
inline constexpr int kInvalidFileName = 25243;
inline constexpr int kBadSendBitsLength = 25245;
inline constexpr int kInconsistentBitCounts = 25246;
inline constexpr int kBadLengths = 25247;
// The text keeps its old spelling ("Inconsistant"); the name does not.
inline constexpr int kInconsistentLocalHeader = 25248;
inline constexpr int kInsufficientLookahead = 25249;
// "Maximum volumes 999".
inline constexpr int kTooManyVolumes = 25250;
inline constexpr int kOutOfMemory = 25253;
inline constexpr int kUninitializedMemoryStream = 25255;
// "Max file size exceeded": more than the format's size fields can hold.
inline constexpr int kFileTooLarge = 25256;
inline constexpr int kTooManyEntries = 25257;
inline constexpr int kUninitializedFileStream = 25258;
inline constexpr int kHeaderNotFound = 25259;
inline constexpr int kUnrarDllNotFound = 25260;
inline constexpr int kCabinetDllNotFound = 25261;
inline constexpr int kAceDllNotFound = 25262;
inline constexpr int kMultiPartGzipUnsupported = 25264;
inline constexpr int kTooManyNestedDirs = 25265;
inline constexpr int kNothingToDecode = 25266;
// A component was run without an event handler the run needs.
inline constexpr int kEventNotAssigned = 25270;
inline constexpr int kUnclosedQuote = 25280;
inline constexpr int kUnclosedParen = 25281;
inline constexpr int kPasswordProtected = 25290;
inline constexpr int kSeekError = 25292;
inline constexpr int kAmbiguousShannonFanoTree = 25293;
inline constexpr int kStackOverflow = 25298;
inline constexpr int kStreamReadWriteError = 25299;
inline constexpr int kStreamingUnsupported = 25324;
inline constexpr int kUnsupportedMethod = 25326;
inline constexpr int kUnknownFileType = 25327;
inline constexpr int kUnsupportedVersion = 25328;
inline constexpr int kArchiveUpdateFailed = 25350;
// The two cancels: kUserCanceled is what a component tells OnError the
// moment its Cancel is set; kUserAborted is what ends the run that saw it.
inline constexpr int kUserAborted = 25400;
inline constexpr int kVersionError = 25402;
inline constexpr int kUserCanceled = 25449;
// Sets of volumes: cabinets, and ZIP archives spanned over disks.
inline constexpr int kNeedsFirstCabinet = 25901;
inline constexpr int kPreviousVolume = 25902;
inline constexpr int kNextVolume = 25903;
inline constexpr int kCabinetNotInSet = 25904;
inline constexpr int kInsertFirstDisk = 25905;
inline constexpr int kInsertLastDisk = 25906;
inline constexpr int kInvalidPassword = 26517;
inline constexpr int kPasswordFailed = 26522;
inline constexpr int kSkippedFile = 26800;
inline constexpr int kNothingToDo = 26859;
// A question: "Directory does not exist... Create?"
inline constexpr int kAskCreateMissingDir = 26899;

// The text of a message id; empty for an id the table does not hold. On
// Windows it is read from the program's string table (made from this
// table by the build), elsewhere the compiled text.
const std::string& MessageText(int id);
// Every id of the table in ascending order (for tests and the string table).
const int* MessageIds(int& count);

class E_RAISE : public Exception {
public:
    explicit E_RAISE(int code) : Exception(MessageText(code)), code_(code) {}
    int Code() const { return code_; }

private:
    int code_;
};

}  // namespace bramble
