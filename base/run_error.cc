/*
 * Throws the numbered errors and puts them into words. RaiseError packs number and detail into a
 * RunError, and DescribeError builds one line from such an error, taking the words for its number
 * from ErrorMeaning.
 */
#include "base/run_error.h"

#include <utility>

namespace dz {

namespace {

struct Meaning {
  int number;
  const char* text;
};

// Searched from the top, so the order is free, but of a number listed twice only the first text
// would be found.
constexpr Meaning kMeanings[] = {
    {kErrArgument, "argument out of range"},
    {kErrOverflow, "overflow"},
    {kErrOutOfMemory, "out of memory"},
    {kErrListIndex, "list index out of bounds"},
    {kErrDivisionByZero, "division by zero"},
    {kErrWrongItemKind, "item of the wrong kind"},
    {kErrNoTextRoom, "no room for texts"},
    {kErrTextTooLong, "text too long"},
    {kErrPrinterTimeout, "printer time-out"},
    {kErrOutOfPaper, "out of paper"},
    {kErrFieldsTooWide, "fields wider than the record"},
    {kErrPlatform, "system failure"},
    {kErrFileNotFound, "file not found"},
    {kErrBadFileMode, "bad file mode"},
    {kErrFileAlreadyOpen, "file already open"},
    {kErrDeviceIo, "device input/output error"},
    {kErrDiskFull, "disk full"},
    {kErrReadPastEnd, "read past the end"},
    {kErrBadRecordNumber, "bad record number"},
    {kErrBadFileName, "bad file name"},
    {kErrTooManyFiles, "too many open files"},
    {kErrWriteProtected, "disk write-protected"},
    {kErrDriveNotReady, "drive not ready"},
    {kErrMediaFailure, "disk media error"},
    {kErrNotSameDevice, "not the same device"},
    {kErrAccessDenied, "access denied"},
    {kErrPathNotFound, "path not found"},
};

}  // namespace

void RaiseError(int number, std::string detail) { throw RunError{number, std::move(detail)}; }

// The result is a string literal, never null: it lives as long as the program, and the caller
// frees nothing.
const char* ErrorMeaning(int number) {
  for (const Meaning& meaning : kMeanings) {
    if (meaning.number == number) return meaning.text;
  }
  return "error";
}

// Number 61 without a detail gives "error 61 (disk full)"; 99, which has no entry in the table,
// gives "error 99 (error)".
std::string DescribeError(const RunError& error) {
  std::string line =
      "error " + std::to_string(error.number) + " (" + ErrorMeaning(error.number) + ")";
  if (!error.detail.empty()) line += ": " + error.detail;
  return line;
}

}  // namespace dz
