// Where LPT1: prints on Linux: a file that receives the raw bytes (appended, as paper
// would), a command fed through a pipe ("|COMMAND"), or a character device with its status.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/printer_port.h"

namespace dz {

// "" for the file LPT1.PRN of the working directory; "|COMMAND" for a pipe to
// `/bin/sh -c COMMAND`; a character device; otherwise a file.
std::unique_ptr<PrinterPort> MakePrinterTarget(const std::string& target);

// The error of a Linux parallel-port status byte (LPGETSTATUS): out of paper 27, an error
// line 57, off line 24; 0 when the printer is ready.
int PrinterStatusError(int lp_status);

// The file and pipe targets hold bytes back in a buffer, written when it is full and at
// Flush(). A failed write closes the target and keeps the bytes it did not take; the failure
// is the status of the byte that needed the write (after a failed Flush(), of the next byte
// sent), and that byte is refused. The next byte opens the target again and the bytes kept
// go out first. A target that cannot be opened refuses the byte with a time-out (24).
class BufferedTarget : public PrinterPort {
 public:
  explicit BufferedTarget(std::string description);
  ~BufferedTarget() override = default;

  int Send(unsigned char byte) override;
  size_t SendBytes(std::string_view bytes, int& status) override;
  void Flush() override;
  int HandOver() override;
  std::string Describe() const override { return description_; }

 protected:
  static constexpr size_t kBufferSize = 4096;
  // Opens the target; false when it cannot be.
  virtual bool OpenTarget() = 0;
  virtual void CloseTarget() = 0;
  // Writes some of the bytes: how many, or -1 with errno set.
  virtual ssize_t WriteTarget(const char* bytes, size_t size) = 0;
  bool IsOpen() const { return open_; }
  // Writes what is held back; 0 or the status of the failure.
  int WritePending();

 private:
  std::string description_;
  std::string pending_;
  bool open_ = false;
  int deferred_status_ = 0;
};

class FilePrinterTarget : public BufferedTarget {
 public:
  explicit FilePrinterTarget(std::string path);
  ~FilePrinterTarget() override;

 protected:
  bool OpenTarget() override;
  void CloseTarget() override;
  ssize_t WriteTarget(const char* bytes, size_t size) override;

 private:
  std::string path_;
  int fd_ = -1;
};

// The command's own output goes to /dev/null, so that it cannot write over the screen. At
// the end the pipe is closed and the command waited for. SIGPIPE is ignored from the first
// opening on, so a command that has ended shows as a failed write (57).
class PipePrinterTarget : public BufferedTarget {
 public:
  explicit PipePrinterTarget(std::string command);
  ~PipePrinterTarget() override;

 protected:
  bool OpenTarget() override;
  void CloseTarget() override;
  ssize_t WriteTarget(const char* bytes, size_t size) override;

 private:
  // Collects the commands of earlier openings that have ended since.
  void ReapEnded();

  std::string command_;
  int fd_ = -1;
  pid_t child_ = -1;
  std::vector<pid_t> ended_;
};

// Written byte by byte without a buffer; before each byte the status is asked of the device
// where it answers the printer ioctl.
class DevicePrinterTarget : public PrinterPort {
 public:
  explicit DevicePrinterTarget(std::string path);
  ~DevicePrinterTarget() override;

  int Send(unsigned char byte) override;
  std::string Describe() const override { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace dz
