// Run-time errors: every failure of a service is raised as the system's own error number,
// which the error trap of the application shell receives.
#pragma once

#include <string>

namespace dz {

// The error numbers the services raise.
enum ErrorNumber : int {
  kErrArgument = 5,  // argument out of range
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrListIndex = 9,  // list index out of bounds
  kErrDivisionByZero = 11,
  kErrWrongItemKind = 13,  // item of the wrong kind for the format field
  kErrNoTextRoom = 14,
  kErrTextTooLong = 15,
  kErrPrinterTimeout = 24,
  kErrOutOfPaper = 27,
  kErrFieldsTooWide = 50,
  kErrPlatform = 51,  // platform failure without a more specific number
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrDeviceIo = 57,
  kErrDiskFull = 61,
  kErrReadPastEnd = 62,
  kErrBadRecordNumber = 63,
  kErrBadFileName = 64,
  kErrTooManyFiles = 67,
  kErrWriteProtected = 70,
  kErrDriveNotReady = 71,
  kErrMediaFailure = 72,
  kErrNotSameDevice = 74,
  kErrAccessDenied = 75,
  kErrPathNotFound = 76,
};

// Thrown by a failing operation; carries the error number and, for a log or a message,
// the host's own account of the failure ("open(DISK1.IDX): No space left on device").
struct RunError {
  int number = 0;
  std::string detail;
};

[[noreturn]] void RaiseError(int number, std::string detail = {});

// What an error number means, in a few words ("file not found", "out of paper"); "error"
// for a number without a meaning of its own.
const char* ErrorMeaning(int number);

// One line for a person: "error 53 (file not found): open(disk2.idx): No such file or
// directory"; without the detail when there is none.
std::string DescribeError(const RunError& error);

}  // namespace dz
