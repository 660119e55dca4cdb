#include "printers/printer_targets.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/run_error.h"

extern char** environ;

namespace dz {

int WriteFailureStatus(int errno_value) {
  return (errno_value == ENOSPC || errno_value == EDQUOT || errno_value == EFBIG) ? kErrOutOfPaper
                                                                                  : kErrDeviceIo;
}

int PrinterStatusError(int lp_status) {
  if (lp_status & LP_POUTPA) return kErrOutOfPaper;
  if (!(lp_status & LP_PERRORP)) return kErrDeviceIo;        // the error line is active low
  if (!(lp_status & LP_PSELECD)) return kErrPrinterTimeout;  // off line
  return 0;
}

std::unique_ptr<PrinterPort> MakePrinterTarget(const std::string& target) {
  if (target.empty()) return std::make_unique<FilePrinterTarget>("LPT1.PRN");
  if (target[0] == '|') return std::make_unique<PipePrinterTarget>(target.substr(1));
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
    return std::make_unique<DevicePrinterTarget>(target);
  }
  return std::make_unique<FilePrinterTarget>(target);
}

// ---- buffered targets ----

BufferedTarget::BufferedTarget(std::string description) : description_(std::move(description)) {
  pending_.reserve(kBufferSize);
}

bool BufferedTarget::Open() {
  if (open_) return true;
  if (!OpenTarget()) {
    reason_ = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  open_ = true;
  return true;
}

int BufferedTarget::Failed(int error) {
  if (error == EAGAIN) {
    // Not taken in time: the target stays as it is, and the retry writes to it again.
    reason_ = "no byte was taken in time";
    return kErrPrinterTimeout;
  }
  reason_ = std::strerror(error);
  CloseTarget();
  open_ = false;
  secured_ = 0;
  return WriteFailureStatus(error);
}

int BufferedTarget::WritePending() {
  while (!pending_.empty()) {
    ssize_t n = WriteTarget(pending_.data(), pending_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failed(n < 0 ? errno : EIO);
    pending_.erase(0, static_cast<size_t>(n));
    secured_ -= std::min(secured_, static_cast<size_t>(n));
  }
  return 0;
}

size_t BufferedTarget::WriteThrough(std::string_view bytes, int& status) {
  size_t sent = 0;
  status = 0;
  while (sent < bytes.size()) {
    ssize_t n = WriteTarget(bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A short write took the bytes before the one that failed; this write tells why.
      status = Failed(n < 0 ? errno : EIO);
      return sent;
    }
    sent += static_cast<size_t>(n);
    secured_ -= std::min(secured_, static_cast<size_t>(n));
  }
  return sent;
}

int BufferedTarget::Send(unsigned char byte) {
  int status = 0;
  const char raw = static_cast<char>(byte);
  SendBytes(std::string_view(&raw, 1), status);
  return status;
}

size_t BufferedTarget::SendBytes(std::string_view bytes, int& status) {
  status = 0;
  // The usual case first, as the steps below decide it: an open target, no status held over,
  // and room made sure of for the bytes held and these.
  if (open_ && deferred_status_ == 0 && pending_.size() + bytes.size() <= secured_ &&
      pending_.size() + bytes.size() <= kBufferSize) {
    pending_.append(bytes);
    return bytes.size();
  }
  if (bytes.empty()) return 0;
  if (deferred_status_ != 0) {
    status = std::exchange(deferred_status_, 0);
    return 0;
  }
  if (!Open()) {
    status = kErrPrinterTimeout;
    return 0;
  }
  if (pending_.size() < kBufferSize && pending_.size() + bytes.size() > kBufferSize) {
    // Bytes that run past the buffer fill it to its size first, as they would one at a time:
    // the writes are then whole buffers, which a file system takes at less cost.
    const size_t part = kBufferSize - pending_.size();
    const size_t sent = SendBytes(bytes.substr(0, part), status);
    if (status != 0 || sent < part) return sent;
    return part + SendBytes(bytes.substr(part), status);
  }
  if (pending_.size() + bytes.size() > kBufferSize) {
    if ((status = WritePending()) != 0) return 0;
  }
  const size_t held = pending_.size() + bytes.size();
  if (held <= kBufferSize) {
    if (held > secured_) secured_ = SecureRoom(pending_.size(), bytes.size());
    if (held <= secured_) {
      pending_.append(bytes);
      return bytes.size();
    }
  }
  // Beyond the room made sure of: what is held goes first, then these bytes at once.
  if ((status = WritePending()) != 0) return 0;
  return WriteThrough(bytes, status);
}

void BufferedTarget::CloseNow() {
  if (!open_) return;
  CloseTarget();
  open_ = false;
  secured_ = 0;
}

void BufferedTarget::Flush() {
  // A closed target is opened again by the next byte, not here.
  if (pending_.empty() || !open_) return;
  if (int status = WritePending()) deferred_status_ = status;
}

int BufferedTarget::HandOver() {
  deferred_status_ = 0;  // reported here, not again with the next byte
  if (pending_.empty()) return 0;
  if (!Open()) return kErrPrinterTimeout;
  return WritePending();
}

// ---- a file ----

namespace {

// How far ahead of the bytes a file reserves room on its disk: one reservation serves many
// lines, and at most this much stays taken should the program be killed.
constexpr off_t kReserveAhead = 256 * 1024;
constexpr off_t kNever = std::numeric_limits<off_t>::max();

}  // namespace

FilePrinterTarget::FilePrinterTarget(std::string path)
    : BufferedTarget(path), path_(std::move(path)) {}

FilePrinterTarget::~FilePrinterTarget() {
  if (IsOpen()) WritePending();
  CloseTarget();
}

bool FilePrinterTarget::OpenTarget() {
  // Opened without waiting: a named pipe that no program reads fails (ENXIO) as a printer
  // that is not ready, where a plain open would hold the program until a reader came. The
  // writes then block again as they do on any file.
  fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) return false;
  if (const int flags = fcntl(fd_, F_GETFL); flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  struct stat st {};
  end_ = fstat(fd_, &st) == 0 ? st.st_size : 0;
  reserved_end_ = 0;
  retry_at_ = S_ISREG(st.st_mode) ? 0 : kNever;
  // A limit on the size of files (ulimit -f) fails the write, not the reservation.
  rlimit limit{};
  size_limit_ = kNever;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    size_limit_ = static_cast<off_t>(limit.rlim_cur);
  }
  return true;
}

void FilePrinterTarget::CloseTarget() {
  if (fd_ < 0) return;
  // The room reserved past the end goes back to the disk: truncating the file to the length
  // it has gives it back and changes no byte.
  struct stat st {};
  if (reserved_end_ > 0 && fstat(fd_, &st) == 0 && st.st_size < reserved_end_) {
    if (ftruncate(fd_, st.st_size) != 0) {
      // The room stays reserved; the file's bytes are as they were.
    }
  }
  close(fd_);
  fd_ = -1;
}

ssize_t FilePrinterTarget::WriteTarget(const char* bytes, size_t size) {
  const ssize_t n = write(fd_, bytes, size);
  if (n > 0) end_ += n;
  return n;
}

size_t FilePrinterTarget::SecureRoom(size_t held, size_t wanted) {
  const off_t from = end_ + static_cast<off_t>(held);
  if (from < retry_at_) return 0;
  const off_t length =
      std::min(std::max(kReserveAhead, static_cast<off_t>(wanted)), size_limit_ - from);
  if (length < static_cast<off_t>(wanted)) {
    retry_at_ = kNever;  // the file is at its size limit
    return 0;
  }
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, from, length) != 0) {
    // A disk that is nearly full is asked again further on; one that cannot reserve, not.
    retry_at_ = (errno == EOPNOTSUPP || errno == ENOSYS) ? kNever : from + kReserveAhead;
    return 0;
  }
  reserved_end_ = std::max(reserved_end_, from + length);
  return held + static_cast<size_t>(length);
}

// ---- a command ----

namespace {

// The end of a wait for a command: it comes once the command has shown no sign of work
// (taken a byte, emptied some of the pipe) for the whole patience, and a sign puts it off
// by the patience again. The one clock of the writes, the hand-over and the end of a job.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds patience) : patience_(patience) { Renew(); }

  void Renew() { end_ = Clock::now() + patience_; }
  // What is left in milliseconds, rounded up, for poll(); 0 once the deadline has come.
  int LeftMs() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
  }
  // Sleeps a little, longer as the wait goes on but never past the deadline; false once the
  // deadline has come.
  bool Pause() {
    const int left = LeftMs();
    if (left == 0) return false;
    std::this_thread::sleep_for(std::min(pause_, std::chrono::milliseconds(left)));
    pause_ = std::min(pause_ * 2, kLongestPause);
    return true;
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLongestPause{16};

  std::chrono::milliseconds patience_;
  Clock::time_point end_;
  std::chrono::milliseconds pause_{1};
};

// "30 seconds", or "250 ms" for a patience of a fraction of a second.
std::string HowLong(std::chrono::milliseconds patience) {
  const auto ms = patience.count();
  if (ms % 1000 != 0) return std::to_string(ms) + " ms";
  return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

}  // namespace

PipePrinterTarget::PipePrinterTarget(std::string command, std::chrono::milliseconds patience)
    : BufferedTarget("|" + command), command_(std::move(command)), patience_(patience) {}

PipePrinterTarget::~PipePrinterTarget() {
  // The job ends and the command is waited for, so that it finishes its work; a command the
  // last wait gave up on (at the end of the program Problems() said so) is not waited for
  // again, nor one that has not ended within the patience now: either is left running. A
  // job whose command failed is not given to a new one here: the failure was told, and the
  // end of the program has tried the job once more already.
  if (in_job_ && stalled_.empty() && IsOpen()) EndJob();
  if (IsOpen() && stalled_.empty()) WritePending();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int wait_status = 0;
  if (child_ > 0 && stalled_.empty()) {
    AwaitEnd(wait_status);
  } else if (child_ > 0) {
    waitpid(child_, nullptr, WNOHANG);
  }
  ReapEnded();
  if (errors_fd_ >= 0) close(errors_fd_);
}

void PipePrinterTarget::ReapEnded() {
  std::erase_if(ended_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool PipePrinterTarget::OpenTarget() {
  // A command that has ended must show as a failed write, not end the program.
  signal(SIGPIPE, SIG_IGN);
  ReapEnded();
  if (errors_fd_ < 0) {
    errors_fd_ = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } else if (ftruncate(errors_fd_, 0) != 0 || lseek(errors_fd_, 0, SEEK_SET) != 0) {
    close(errors_fd_);
    errors_fd_ = -1;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The program's end of the pipe does not block: a full pipe is waited on with the patience.
  if (const int flags = fcntl(fds[1], F_GETFL);
      flags < 0 || fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errors_fd_ >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errors_fd_, 2);
  } else {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char sh[] = "sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, command_.data(), nullptr};
  int failed = posix_spawn(&child_, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(fds[0]);
  if (failed != 0) {
    close(fds[1]);
    child_ = -1;
    errno = failed;
    return false;
  }
  fd_ = fds[1];
  command_failure_.clear();
  stalled_.clear();
  // A command started again within a job is given what the job's earlier ones took, before
  // any byte of its own.
  given_again_ = 0;
  to_give_again_ = in_job_ ? job_bytes_.size() : 0;
  return true;
}

void PipePrinterTarget::CloseTarget() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  // After a failed write the command may still run with its input closed: it is not
  // waited for here, only collected once it has ended.
  if (child_ > 0) ended_.push_back(child_);
  child_ = -1;
  ReapEnded();
}

ssize_t PipePrinterTarget::Put(const char* bytes, size_t size) {
  std::optional<Deadline> deadline;  // from the first write that found the pipe full
  for (;;) {
    const ssize_t n = write(fd_, bytes, size);
    if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
    if (errno == EINTR) continue;
    if (!deadline) deadline.emplace(patience_);
    const int left = deadline->LeftMs();
    if (left == 0) {
      errno = EAGAIN;
      return -1;
    }
    // Room in the pipe, or its reader gone (the next write then tells it), or the time up.
    pollfd room{fd_, POLLOUT, 0};
    if (poll(&room, 1, left) < 0 && errno != EINTR) return -1;
  }
}

int PipePrinterTarget::GiveJobAgain() {
  while (given_again_ < to_give_again_) {
    const ssize_t n = Put(job_bytes_.data() + given_again_, to_give_again_ - given_again_);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return -1;
    }
    given_again_ += static_cast<size_t>(n);
    stalled_.clear();
  }
  return 0;
}

ssize_t PipePrinterTarget::WriteTarget(const char* bytes, size_t size) {
  const ssize_t n = GiveJobAgain() == 0 ? Put(bytes, size) : -1;
  if (n < 0 && errno == EPIPE) {
    const int error = errno;
    CommandFailed("stopped taking bytes before the job ended");
    errno = error;
  } else if (n < 0 && errno == EAGAIN) {
    Stalled("took no byte for " + HowLong(patience_));
    errno = EAGAIN;
  }
  if (n > 0) stalled_.clear();
  if (n > 0 && in_job_ && !job_too_large_) {
    if (job_bytes_.size() + static_cast<size_t>(n) > kJobCopyLimit) {
      job_too_large_ = true;
      job_bytes_.clear();
      job_bytes_.shrink_to_fit();
      given_again_ = to_give_again_ = 0;
    } else {
      job_bytes_.append(bytes, static_cast<size_t>(n));
    }
  }
  return n;
}

int PipePrinterTarget::StartJob(PrintJob job) {
  // A run's labels are one job: a label goes on within it.
  if (job == PrintJob::kLabel) return 0;
  if (int status = EndJob()) return status;
  in_job_ = true;
  job_bytes_.clear();
  given_again_ = to_give_again_ = 0;
  job_too_large_ = false;
  return 0;
}

int PipePrinterTarget::HandOver() {
  if (int status = BufferedTarget::HandOver()) return status;
  // A command that ended in the middle of a job takes no more of it.
  int wait_status = 0;
  if (in_job_ && fd_ >= 0 && child_ > 0 && waitpid(child_, &wait_status, WNOHANG) == child_) {
    child_ = -1;
    CloseNow();
    return CommandFailed(WIFEXITED(wait_status)
                             ? "ended with status " + std::to_string(WEXITSTATUS(wait_status)) +
                                   " before the job did"
                             : "was ended by signal " + std::to_string(WTERMSIG(wait_status)));
  }
  return 0;
}

int PipePrinterTarget::EndJob() {
  if (int status = BufferedTarget::HandOver()) return status;
  if (!in_job_) return 0;
  if (!IsOpen()) {
    // Nothing of the job went out, or its command failed: started again with the job.
    if (job_bytes_.empty()) {
      in_job_ = false;
      return 0;
    }
    if (!OpenNow()) return kErrPrinterTimeout;
  }
  if (int status = WaitForCommand()) return status;
  in_job_ = false;
  job_bytes_.clear();
  given_again_ = to_give_again_ = 0;
  return 0;
}

int PipePrinterTarget::WaitForCommand() {
  int wait_status = 0;
  // The pipe is closed already when an earlier wait gave up on the command's end.
  if (fd_ >= 0) {
    if (GiveJobAgain() != 0) {
      if (errno == EAGAIN) return Stalled("took no byte for " + HowLong(patience_));
      const int error = errno;
      CloseNow();
      return CommandFailed(error == EPIPE ? "stopped taking bytes before the job ended"
                                          : std::string("could not be given the job: ") +
                                                std::strerror(error));
    }
    // The job's bytes still in the pipe when the command ends were never taken: the pipe is
    // watched until it is empty before it is closed, as long as the command takes bytes.
    Deadline deadline(patience_);
    int least = std::numeric_limits<int>::max();
    for (int queued = 0; ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0;) {
      if (waitpid(child_, &wait_status, WNOHANG) == child_) {
        child_ = -1;
        CloseNow();
        return CommandFailed(
            (WIFEXITED(wait_status)
                 ? "ended with status " + std::to_string(WEXITSTATUS(wait_status))
                 : "was ended by signal " + std::to_string(WTERMSIG(wait_status))) +
            " with " + std::to_string(queued) + " bytes of the job not taken");
      }
      if (queued < least) {
        least = queued;
        deadline.Renew();
      }
      if (!deadline.Pause()) {
        return Stalled("took no byte for " + HowLong(patience_) + ", with " +
                       std::to_string(queued) + " bytes of the job in the pipe");
      }
    }
    close(fd_);
    fd_ = -1;
  }
  const pid_t waited = AwaitEnd(wait_status);
  if (waited == 0) return Stalled("has not ended " + HowLong(patience_) + " after its job");
  child_ = -1;
  CloseNow();
  stalled_.clear();
  if (waited > 0 && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
    command_failure_.clear();
    return 0;
  }
  if (waited > 0 && WIFSIGNALED(wait_status)) {
    return CommandFailed("was ended by signal " + std::to_string(WTERMSIG(wait_status)));
  }
  return CommandFailed("ended with status " +
                       std::to_string(waited > 0 ? WEXITSTATUS(wait_status) : -1));
}

pid_t PipePrinterTarget::AwaitEnd(int& wait_status) {
  if (child_ <= 0) return -1;
  Deadline deadline(patience_);
  for (;;) {
    const pid_t waited = waitpid(child_, &wait_status, WNOHANG);
    if (waited != 0 && !(waited < 0 && errno == EINTR)) return waited;
    if (waited == 0 && !deadline.Pause()) return 0;
  }
}

int PipePrinterTarget::Stalled(const std::string& what) {
  stalled_ = "the command " + what;
  return kErrPrinterTimeout;
}

int PipePrinterTarget::CommandFailed(const std::string& how) {
  stalled_.clear();
  command_failure_ = "the command " + how;
  if (job_too_large_) command_failure_ += " (the job is too large to be given again)";
  const std::string tail = ErrorTail();
  if (!tail.empty()) command_failure_ += "; it said: " + tail;
  problems_.push_back(Describe() + ": " + command_failure_);
  return kErrDeviceIo;
}

std::string PipePrinterTarget::ErrorTail() const {
  constexpr off_t kTail = 4096;
  constexpr size_t kLines = 3;
  if (errors_fd_ < 0) return {};
  struct stat st {};
  if (fstat(errors_fd_, &st) != 0 || st.st_size == 0) return {};
  const off_t from = std::max<off_t>(0, st.st_size - kTail);
  std::string text(static_cast<size_t>(st.st_size - from), '\0');
  const ssize_t got = pread(errors_fd_, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    for (char& c : line) {
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  std::string tail;
  for (size_t i = lines.size() > kLines ? lines.size() - kLines : 0; i < lines.size(); ++i) {
    if (!tail.empty()) tail += " / ";
    tail += lines[i];
  }
  return tail;
}

std::string PipePrinterTarget::FailureReason() const {
  if (!stalled_.empty()) return stalled_;
  return command_failure_.empty() ? BufferedTarget::FailureReason() : command_failure_;
}

std::vector<std::string> PipePrinterTarget::Problems() const {
  std::vector<std::string> problems = problems_;
  // Asked at the end of the program, when a command still waited for in vain stays running.
  if (!stalled_.empty()) problems.push_back(Describe() + ": " + stalled_ + "; it is left running");
  return problems;
}

// ---- a character device ----

DevicePrinterTarget::DevicePrinterTarget(std::string path) : path_(std::move(path)) {}

DevicePrinterTarget::~DevicePrinterTarget() {
  if (fd_ >= 0) close(fd_);
}

int DevicePrinterTarget::Send(unsigned char byte) {
  if (fd_ < 0) {
    fd_ = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      reason_ = std::string("cannot open: ") + std::strerror(errno);
      return kErrPrinterTimeout;
    }
  }
  int lp_status = 0;
  if (ioctl(fd_, LPGETSTATUS, &lp_status) == 0) {
    if (int status = PrinterStatusError(lp_status)) {
      reason_ = "the printer reports status " + std::to_string(lp_status);
      return status;
    }
  }
  for (;;) {
    ssize_t n = write(fd_, &byte, 1);
    if (n == 1) return 0;
    if (n < 0 && errno == EINTR) continue;
    int error = n < 0 ? errno : EIO;
    reason_ = std::strerror(error);
    close(fd_);
    fd_ = -1;
    return WriteFailureStatus(error);
  }
}

}  // namespace dz
