#include "runtime/commands.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "hostfiles/dos_file_services.h"
#include "pc/drive_a.h"
#include "runtime/dir_listing.h"
#include "runtime/format.h"
#include "runtime/index_sort.h"

namespace dz {

namespace {

constexpr size_t kMaxCommandLine = 255;

// The failures raised after the command: those DOS met through its critical-failure hook,
// and an output that could not be written (a full disk), which a message on the screen
// would leave unseen under the next one while the diskette counted with nothing indexed.
// Every other failure the command reports on the screen itself.
bool IsRaisedAfterTheCommand(int number) {
  return number == kErrWriteProtected || number == kErrDriveNotReady ||
         number == kErrMediaFailure || number == kErrDeviceIo || number == kErrDiskFull;
}

struct Message {
  int number;
  const char* text;
};

constexpr Message kMessages[] = {
    {kErrFileNotFound, "File not found"},
    {kErrAccessDenied, "Access denied"},
    {kErrPathNotFound, "Path not found"},
    {kErrTooManyFiles, "Too many open files"},
};

const char* MessageFor(int number) {
  for (const Message& message : kMessages) {
    if (message.number == number) return message.text;
  }
  return "File creation error";
}

}  // namespace

struct CommandRunner::Parsed {
  std::string verb;                // upper case
  std::vector<std::string> words;  // the parameters, upper case
  std::string input;               // after "<"
  std::string output;              // after ">" or ">>"
  bool append = false;
};

CommandRunner::CommandRunner(DosFileServices& dos, DriveA& drive,
                             std::function<void(std::string_view)> show)
    : dos_(dos), drive_(drive), show_(std::move(show)) {}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a command line into words and redirections, DOS style: "<" and ">" need no blanks
// around them. False when a redirection has no file name.
bool Parse(std::string_view line, std::vector<std::string>& words, std::string& input,
           std::string& output, bool& append) {
  size_t i = 0;
  auto word = [&] {
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && line[i] != '<' && line[i] != '>') ++i;
    return std::string(line.substr(start, i - start));
  };
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) return true;
    if (line[i] == '<') {
      ++i;
      input = word();
      if (input.empty()) return false;
    } else if (line[i] == '>') {
      ++i;
      append = i < line.size() && line[i] == '>';
      if (append) ++i;
      output = word();
      if (output.empty()) return false;
    } else {
      words.push_back(UpperOf(word()));
    }
  }
}

// "/+n" with n at least 1.
bool SortColumn(const std::string& option, size_t& column) {
  if (option.size() < 3 || option.compare(0, 2, "/+") != 0) return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(option.c_str() + 2, &end, 10);
  if (*end != '\0' || value < 1 || value > 65535) return false;
  column = value;
  return true;
}

}  // namespace

void CommandRunner::Run(std::string_view command_line) {
  command_line = command_line.substr(0, kMaxCommandLine);
  Parsed command;
  bool parsed = Parse(command_line, command.words, command.input, command.output, command.append);
  if (parsed && command.words.empty() && command.input.empty() && command.output.empty()) {
    return;  // an empty line does nothing
  }
  if (parsed && !command.words.empty()) {
    command.verb = command.words.front();
    command.words.erase(command.words.begin());
  }
  raised_ = 0;
  size_t column = 1;
  const std::vector<std::string>& w = command.words;
  if (parsed && command.verb == "DIR" && w.size() == 1 && (w[0] == "A:" || w[0] == "A:\\")) {
    RunDir(command);
  } else if (parsed && command.verb == "SORT" && !command.input.empty() &&
             !command.output.empty() &&
             (w.empty() || (w.size() == 1 && SortColumn(w[0], column)))) {
    RunSort(command, column);
  } else {
    show_("Bad command or file name");
  }
  if (raised_) RaiseError(std::exchange(raised_, 0), std::move(raised_detail_));
}

void CommandRunner::Fail(const DosError& error) {
  if (IsRaisedAfterTheCommand(error.number)) {
    if (!raised_) {
      raised_ = error.number;
      raised_detail_ = error.detail;
    }
  } else {
    show_(MessageFor(error.number));
  }
}

void CommandRunner::RunDir(const Parsed& command) {
  // The redirection is made before DIR runs: a drive that is not ready leaves the output
  // file there, empty, because DIR reads the drive before it writes its first line.
  DosHandle output;
  if (!command.output.empty()) {
    DosOpen how = command.append ? DosOpen::kAppend : DosOpen::kWriteTruncate;
    if (DosError error = dos_.Open(command.output, how, output)) return Fail(error);
  }
  DirectoryListing listing;
  if (int number = drive_.ReadRoot(listing)) {
    const char* what = number == kErrDriveNotReady ? "drive not ready" : "media failure";
    Fail(DosError{number, "dir(A: " + drive_.Describe() + "): " + what});
  } else {
    std::string text = DirListingText(listing);
    if (command.output.empty()) {
      for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        show_(std::string_view(text).substr(start, end - start));
        start = end + 2;
      }
    } else if (DosError error = dos_.Write(output, text)) {
      Fail(error);
    }
  }
  if (output.fd >= 0) {
    if (DosError error = dos_.Close(output)) Fail(error);
  }
}

namespace {

// The name the sorted lines are written under before they replace the output file:
// "DISK2.IDX" is made as "DISK2.$$$".
std::string SortScratchName(const std::string& host_name) {
  const size_t slash = host_name.rfind('/');
  const size_t dot = host_name.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (has_extension ? host_name.substr(0, dot) : host_name) + ".$$$";
}

}  // namespace

void CommandRunner::RunSort(const Parsed& command, size_t column) {
  DosHandle input, output;
  if (DosError error = dos_.Open(command.input, DosOpen::kReadExisting, input)) {
    return Fail(error);
  }
  // A new output is written aside and then takes the old one's place in one step, so that
  // an end in the middle (a full disk, a kill) leaves the sorted index of the last run
  // whole instead of a part of a new one.
  const std::string target = dos_.HostName(command.output);
  const std::string written = command.append ? command.output : SortScratchName(target);
  DosOpen how = command.append ? DosOpen::kAppend : DosOpen::kCreateFresh;
  if (DosError error = dos_.Open(written, how, output)) {
    dos_.Close(input);
    return Fail(error);
  }
  DosError failure = SortLines(dos_, input, output, column, kSortMemoryLimit, !command.append);
  dos_.Close(input);
  if (DosError error = dos_.Close(output); error && !failure) failure = error;
  if (!command.append) {
    if (!failure) failure = dos_.Rename(output.name, target);
    if (failure) dos_.Remove(output.name);
  }
  if (failure) Fail(failure);
}

std::string DateText(int year, int month, int day) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

}  // namespace dz
