// Where LPT1: prints on Linux: a file that receives the raw bytes (appended, as paper
// would), a command fed through a pipe ("|COMMAND"), or a character device with its status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "pc/printer_port.h"

namespace dz {

// "" for the file LPT1.PRN of the working directory; "|COMMAND" for a pipe to
// `/bin/sh -c COMMAND`; a character device; otherwise a file.
std::unique_ptr<PrinterPort> MakePrinterTarget(const std::string& target);

// The status of a failed write of printer output (errno): a full disk (or a file grown to
// its limit) is the paper running out, 27; every other failure an input/output error, 57.
int WriteFailureStatus(int errno_value);

// The error of a Linux parallel-port status byte (LPGETSTATUS): out of paper 27, an error
// line 57, off line 24; 0 when the printer is ready.
int PrinterStatusError(int lp_status);

// The file and pipe targets: a failure shows at the byte where it happened, with every
// byte before it written and none after it, as paper takes them one by one. Bytes are held
// back only as far as the target has made sure of their room (a file reserves space on its
// disk ahead of them); beyond that room each run of bytes is written at once, and a short
// write refuses the first byte not taken. A failed write closes the target, and the next
// byte opens it again. Held bytes go out at Flush(); should one fail there all the same (an
// input/output error in room already made sure of), the bytes not taken are kept for the
// next opening and the next byte is refused with the status. A target that cannot be opened
// refuses the byte with a time-out (24). So does a write the target did not take in time
// (WriteTarget gives EAGAIN), but the target stays open: the bytes held stay held, the
// bytes of the call are refused from the first one not taken, and the retry writes them to
// the same target.
class BufferedTarget : public PrinterPort {
 public:
  explicit BufferedTarget(std::string description);
  ~BufferedTarget() override = default;

  int Send(unsigned char byte) override;
  size_t SendBytes(std::string_view bytes, int& status) override;
  void Flush() override;
  int HandOver() override;
  std::string Describe() const override { return description_; }
  std::string FailureReason() const override { return reason_; }

 protected:
  // Bytes held back at most: a report of 49 MB goes out in writes of this size.
  static constexpr size_t kBufferSize = 64u << 10;
  // Opens the target; false when it cannot be.
  virtual bool OpenTarget() = 0;
  virtual void CloseTarget() = 0;
  // Writes some of the bytes: how many, or -1 with errno set; EAGAIN when the target took
  // none of them in time (it stays open, and the write is a time-out).
  virtual ssize_t WriteTarget(const char* bytes, size_t size) = 0;
  // Makes sure that at least `wanted` bytes after the `held` bytes held back will be taken
  // without a failure; gives how many bytes from the end of what is written are sure now,
  // or 0 when the target cannot promise any (every byte is then written when it is sent).
  virtual size_t SecureRoom(size_t held, size_t wanted) = 0;
  bool IsOpen() const { return open_; }
  // Writes what is held back; 0 or the status of the failure.
  int WritePending();
  // Opens the target now, when it is not open; false when it cannot be.
  bool OpenNow() { return Open(); }
  // Closes the target; the next byte opens it again.
  void CloseNow();

 private:
  // Writes `bytes` at once, up to the first one refused.
  size_t WriteThrough(std::string_view bytes, int& status);
  bool Open();
  // Closes the target after a write failed with `error`, or keeps it open after a write it
  // did not take in time; gives the status of it.
  int Failed(int error);

  std::string description_;
  std::string pending_;
  size_t secured_ = 0;  // bytes from the end of what is written that will be taken
  bool open_ = false;
  int deferred_status_ = 0;
  std::string reason_;
};

// Room is reserved on the file's disk ahead of the bytes (allocated past the end of the
// file without changing its length) and given back when the target closes. Where the disk
// cannot reserve (it is nearly full, or knows no reservation) every run of bytes is written
// at once, so a full disk refuses exactly the byte that did not fit.
class FilePrinterTarget : public BufferedTarget {
 public:
  explicit FilePrinterTarget(std::string path);
  ~FilePrinterTarget() override;

 protected:
  bool OpenTarget() override;
  void CloseTarget() override;
  ssize_t WriteTarget(const char* bytes, size_t size) override;
  size_t SecureRoom(size_t held, size_t wanted) override;

 private:
  std::string path_;
  int fd_ = -1;
  off_t end_ = 0;           // where the next byte goes
  off_t reserved_end_ = 0;  // the end of the room reserved
  off_t retry_at_ = 0;      // no reservation is tried for bytes before this position
  off_t size_limit_ = 0;    // the largest size the file may have (ulimit -f)
};

// The command's own output goes to /dev/null, so that it cannot write over the screen; its
// error output to a scratch file, whose last lines are told when the command fails. SIGPIPE
// is ignored from the first opening on, so a command that has ended shows as a failed
// write (57) of the first byte that could not go into the pipe: nothing is held back, as a
// command can end at any time. A print job (a report, a run's labels) ends by closing the
// pipe and waiting for the command: a command that ended before the job did, or with a
// status other than 0, is a printer failure (57). The bytes a job's command took are kept
// (up to kJobCopyLimit), and a command started again within the job is given them first,
// so that a job retried after a failure is printed whole.
//
// No wait for the command lasts longer than the patience without a sign of it: a command
// that takes no byte for that long (it does not read, or the printer behind it is off), or
// does not empty the pipe at the end of the job, or does not end after it, is a printer
// time-out (24), as a printer that is off. The pipe and the command stay as they are, and
// the retry goes on waiting for the same command where the last wait left it. A command
// still waited for in vain at the end of the program is named in Problems() and left
// running: the destructor does not wait for it again, and waits at most the patience for
// any other.
class PipePrinterTarget : public BufferedTarget {
 public:
  static constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(30);

  explicit PipePrinterTarget(std::string command, std::chrono::milliseconds patience = kPatience);
  ~PipePrinterTarget() override;

  int StartJob(PrintJob job) override;
  int HandOver() override;
  int EndJob() override;
  std::string FailureReason() const override;
  std::vector<std::string> Problems() const override;

  static constexpr size_t kJobCopyLimit = 64u << 20;

 protected:
  bool OpenTarget() override;
  void CloseTarget() override;
  ssize_t WriteTarget(const char* bytes, size_t size) override;
  size_t SecureRoom(size_t, size_t) override { return 0; }

 private:
  // Collects the commands of earlier openings that have ended since.
  void ReapEnded();
  // Writes some of the bytes into the pipe, waiting up to the patience for room: how many,
  // or -1 with errno set (EAGAIN when the command took none in that time).
  ssize_t Put(const char* bytes, size_t size);
  // Gives a command started again within a job the rest of what the job's earlier commands
  // took; 0, or -1 with errno set as Put gives it.
  int GiveJobAgain();
  // Gives the command the rest of the job copy, waits until it has emptied the pipe, closes
  // the pipe and waits for the command's end: 0 when it ended with status 0, 24 when it
  // stalled for the patience (the wait goes on from there the next time), else 57 with the
  // failure kept for FailureReason and Problems.
  int WaitForCommand();
  // Waits up to the patience for the command to end: its pid with `wait_status` set once it
  // has, -1 when it cannot be waited for, 0 when it has not ended.
  pid_t AwaitEnd(int& wait_status);
  // A wait for the command that ran out of patience: `what` it did not do, and 24.
  int Stalled(const std::string& what);
  // A command that ended before its job did: `how` it ended, and 57.
  int CommandFailed(const std::string& how);
  // The last lines the command wrote on its error output, joined by " / ".
  std::string ErrorTail() const;

  std::string command_;
  std::chrono::milliseconds patience_;
  int fd_ = -1;  // the pipe; -1 also once it was closed at the end of a job
  pid_t child_ = -1;
  int errors_fd_ = -1;  // the command's error output
  std::vector<pid_t> ended_;
  bool in_job_ = false;
  std::string job_bytes_;     // what the job's commands took so far
  size_t given_again_ = 0;    // of them, the bytes given to a command started again
  size_t to_give_again_ = 0;  // of them, the bytes that command is to be given first
  bool job_too_large_ = false;
  std::string command_failure_;
  std::string stalled_;  // what the command did not do in the last wait, until it does
  std::vector<std::string> problems_;
};

// Written byte by byte without a buffer; before each byte the status is asked of the device
// where it answers the printer ioctl.
class DevicePrinterTarget : public PrinterPort {
 public:
  explicit DevicePrinterTarget(std::string path);
  ~DevicePrinterTarget() override;

  int Send(unsigned char byte) override;
  std::string Describe() const override { return path_; }
  std::string FailureReason() const override { return reason_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string reason_;
};

}  // namespace dz
