#include "printers/printer_targets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/robustness/small_disk.h"
#include "tests/support/printer_commands.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace dz {
namespace {

int SendAll(PrinterPort& port, const std::string& bytes) {
  for (char c : bytes) {
    if (int status = port.Send(static_cast<unsigned char>(c))) return status;
  }
  return 0;
}

TEST(PrinterTargets, AFileReceivesTheRawBytesAppended) {
  TempDir dir;
  dir.Write("LPT1.PRN", "old\r\n");
  {
    FilePrinterTarget file(dir.PathOf("LPT1.PRN"));
    EXPECT_EQ(SendAll(file, std::string("\xc4\xc4 page\r\n", 9)), 0);
    file.Flush();
    EXPECT_EQ(dir.Read("LPT1.PRN"), std::string("old\r\n\xc4\xc4 page\r\n", 14));
    std::string many(3 * 65536 + 5, 'm');  // more than the buffer holds
    EXPECT_EQ(SendAll(file, many), 0);
  }
  EXPECT_EQ(dir.Read("LPT1.PRN").size(), 14u + 3 * 65536 + 5);
}

TEST(PrinterTargets, APathThatCannotBeOpenedTimesOutUntilItIsMended) {
  TempDir dir;
  std::string path = dir.PathOf("spool/LPT1.PRN");
  FilePrinterTarget file(path);
  EXPECT_EQ(file.Send('a'), 24);
  EXPECT_EQ(file.Send('a'), 24);
  mkdir(dir.PathOf("spool").c_str(), 0755);
  EXPECT_EQ(SendAll(file, "ok"), 0);
  file.Flush();
  EXPECT_EQ(dir.Read("spool/LPT1.PRN"), "ok");
}

// A named pipe that no program reads is a printer that is not ready: it times out at once
// instead of holding the program; once a reader is there the bytes go to it.
TEST(PrinterTargets, ANamedPipeWithoutAReaderTimesOut) {
  TempDir dir;
  const std::string path = dir.PathOf("LPT1.PRN");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  FilePrinterTarget file(path);
  EXPECT_TRUE(
      testing::ReturnsWithoutWaiting([&] { EXPECT_EQ(file.Send('a'), 24); },
                                     [&] {
                                       const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                                       std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                       if (fd >= 0) close(fd);
                                     }))
      << "the printer waited for a reader of the pipe";

  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SendAll(file, "ok"), 0);
  file.Flush();
  char got[8] = {};
  EXPECT_EQ(read(fd, got, sizeof got), 2);
  EXPECT_STREQ(got, "ok");
  close(fd);
}

// A full disk refuses the byte that did not fit: at that moment the file holds every byte
// taken before it and nothing after it, whether the bytes come one by one or in runs. Once
// there is room again the next byte goes on where the file ends.
TEST(PrinterTargets, AFullDiskRefusesTheByteThatDidNotFit) {
  for (const size_t run : {size_t{1}, size_t{100}, size_t{5000}}) {
    SCOPED_TRACE("runs of " + std::to_string(run));
    TempDir dir;
    testing::SmallDisk disk(dir.PathOf("disk"), 64);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small disk here";
    const std::string path = dir.PathOf("disk/LPT1.PRN");
    disk.Fill(6000);
    FilePrinterTarget file(path);
    std::string taken;
    int status = 0;
    for (int i = 0; status == 0 && taken.size() < 100000; ++i) {
      const std::string bytes(run, static_cast<char>('a' + i % 26));
      taken.append(bytes, 0, file.SendBytes(bytes, status));
    }
    EXPECT_EQ(status, 27);
    EXPECT_GT(taken.size(), 0u);
    EXPECT_EQ(dir.Read("disk/LPT1.PRN"), taken);
    disk.Free();
    EXPECT_EQ(SendAll(file, "after"), 0);
    file.Flush();
    EXPECT_EQ(dir.Read("disk/LPT1.PRN"), taken + "after");
  }
  FilePrinterTarget full("/dev/full");
  EXPECT_EQ(full.Send('a'), 27);
  EXPECT_EQ(full.Send('b'), 27);  // opened again, and full again
  DevicePrinterTarget device("/dev/full");
  EXPECT_EQ(device.Send('z'), 27);
}

// The room a file reserves ahead is given back when it closes: the disk is as full as the
// file's own length makes it.
TEST(PrinterTargets, TheRoomReservedAheadIsGivenBack) {
  TempDir dir;
  testing::SmallDisk disk(dir.PathOf("disk"), 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small disk here";
  const std::string path = dir.PathOf("disk/LPT1.PRN");
  {
    FilePrinterTarget file(path);
    EXPECT_EQ(SendAll(file, "one line\r\n"), 0);
    file.Flush();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 10);
  }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_LE(st.st_blocks * 512, 4096);
}

// The bytes of one call go to a target as they would one by one: the same count taken, the
// same refusal, and the same bytes on paper.
TEST(PrinterTargets, BytesInOneCallGoAsTheyWouldOneByOne) {
  struct Step {
    std::string bytes;  // empty: a flush
  };
  const struct {
    const char* what;
    const char* file;  // a path from the root, or empty for a file in the test's folder
    std::vector<Step> steps;
  } kCases[] = {
      {"a file, past the buffer",
       "",
       {{"abc"},
        {std::string(65530, 'x')},
        {"yyyyyyyy"},
        {std::string(100000, 'z')},
        {""},
        {"end"}}},
      {"a full disk when the buffer is full",
       "/dev/full",
       {{std::string(65536, 'x')}, {"yz"}, {"q"}}},
      {"a full disk at a flush", "/dev/full", {{"a"}, {""}, {"bc"}, {"d"}}},
      {"a path that cannot be opened", "/no/such/folder/LPT1.PRN", {{"ab"}, {"c"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto run = [&](const std::string& name, bool at_once) {
      const std::string path = *c.file ? c.file : dir.PathOf(name);
      std::string transcript;
      {
        FilePrinterTarget target(path);
        for (const Step& step : c.steps) {
          if (step.bytes.empty()) {
            target.Flush();
            continue;
          }
          size_t sent = 0;
          int status = 0;
          if (at_once) {
            sent = target.SendBytes(step.bytes, status);
          } else {
            while (sent < step.bytes.size() &&
                   (status = target.Send(static_cast<unsigned char>(step.bytes[sent]))) == 0)
              ++sent;
          }
          transcript += std::to_string(sent) + "/" + std::to_string(status) + " ";
        }
      }
      return transcript + (*c.file ? "" : dir.Read(name));
    };
    EXPECT_EQ(run("AT_ONCE.PRN", true), run("ONE_BY_ONE.PRN", false));
  }
}

TEST(PrinterTargets, APipeFeedsTheCommand) {
  TempDir dir;
  {
    PipePrinterTarget pipe("cat > '" + dir.PathOf("OUT") + "'");
    EXPECT_EQ(SendAll(pipe, "line one\r\n"), 0);
    pipe.Flush();
    EXPECT_EQ(SendAll(pipe, std::string(10000, 'p')), 0);
  }
  EXPECT_EQ(dir.Read("OUT"), "line one\r\n" + std::string(10000, 'p'));
}

TEST(PrinterTargets, ACommandThatHasEndedIsAnIoErrorAndIsStartedAgain) {
  TempDir dir;
  PipePrinterTarget pipe("echo started >> '" + dir.PathOf("STARTS") + "'");
  // The command ends at once; bytes go into the pipe until a write meets its end.
  auto send_until_refused = [&] {
    for (int i = 0; i < 10000000; ++i) {
      if (int status = pipe.Send('x')) return status;
      pipe.Flush();
    }
    return 0;
  };
  EXPECT_EQ(send_until_refused(), 57);
  EXPECT_EQ(dir.Read("STARTS"), "started\n");
  pipe.Flush();  // a closed target stays closed until the next byte
  EXPECT_EQ(dir.Read("STARTS"), "started\n");
  EXPECT_EQ(send_until_refused(), 57);  // its first byte started the command again
  EXPECT_EQ(dir.Read("STARTS"), "started\nstarted\n");
}

// A command that stops reading fails the first byte sent after it did, not a byte some
// thousands later: nothing is held back in front of a pipe.
TEST(PrinterTargets, AReaderThatGoesAwayFailsTheNextByte) {
  TempDir dir;
  const std::string mark = dir.PathOf("GONE");
  PipePrinterTarget pipe("read -r line; exec 0<&-; touch '" + mark + "'; sleep 1");
  EXPECT_EQ(SendAll(pipe, "go\n"), 0);
  for (int i = 0; i < 400 && !dir.Exists("GONE"); ++i) usleep(5000);
  ASSERT_TRUE(dir.Exists("GONE")) << "the command never read its line";
  EXPECT_EQ(pipe.Send('x'), 57);
}

// A job handed to a command ends by waiting for it: a status other than 0, or an end
// that left bytes of the job in the pipe, is a printer failure, with the command's last
// error lines kept for the end of the program; the job ended again is given to a new
// command whole.
TEST(PrinterTargets, AJobEndsByWaitingForItsCommand) {
  struct Case {
    const char* what;
    const char* command;  // OUT and FLAG stand for files of the test's folder
    int status;
    const char* problem;  // what the problem holds
  };
  const Case cases[] = {
      {"a good end", "cat > OUT", 0, ""},
      {"a status other than 0", "cat > OUT; echo 'paper jam' >&2; echo 'tray 2' >&2; exit 3", 57,
       "the command ended with status 3; it said: paper jam / tray 2"},
      // Left in the pipe, or refused at a byte when the command has gone before the last.
      {"an early end", "head -c 100 > OUT", 57, "bytes of the job not taken|stopped taking bytes"},
      {"a first try that fails",
       "if [ -e FLAG ]; then cat > OUT; else touch FLAG; cat > /dev/null; exit 1; fi", 57,
       "the command ended with status 1"},
  };
  const std::string job = std::string(10000, 'r') + std::string(10000, 's');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string command = c.command;
    for (const char* name : {"OUT", "FLAG"}) {
      const std::string path = "'" + dir.PathOf(name) + "'";
      for (size_t at = 0; (at = command.find(name, at)) != std::string::npos; at += path.size()) {
        command.replace(at, std::strlen(name), path);
      }
    }
    PipePrinterTarget pipe(command);
    ASSERT_EQ(pipe.StartJob(PrintJob::kReport), 0);
    const int refused = SendAll(pipe, job);
    EXPECT_EQ(refused != 0 ? refused : pipe.EndJob(), c.status);
    const std::vector<std::string> problems = pipe.Problems();
    if (c.status == 0) {
      EXPECT_TRUE(problems.empty());
      EXPECT_EQ(dir.Read("OUT"), job);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    const std::string problem = c.problem;
    const size_t bar = problem.find('|');
    auto said = [&](const std::string& text) {
      return text.find(problem.substr(0, bar)) != std::string::npos ||
             (bar != std::string::npos && text.find(problem.substr(bar + 1)) != std::string::npos);
    };
    EXPECT_TRUE(said(problems[0])) << problems[0];
    EXPECT_TRUE(said(pipe.FailureReason())) << pipe.FailureReason();
    if (dir.Exists("FLAG")) {
      EXPECT_EQ(pipe.EndJob(), 0) << "the job again, to a new command";
      EXPECT_EQ(dir.Read("OUT"), job);
    }
  }
}

// A job whose command fails is tried again when it is ended again (the error trap's retry,
// the end of the program), each time by one new command; the target's own end starts none.
TEST(PrinterTargets, TheEndOfTheTargetGivesAFailedJobToNoNewCommand) {
  TempDir dir;
  testing::PrinterCommands commands(dir);
  {
    PipePrinterTarget pipe(commands.Command("cat > /dev/null; exit 1"));
    ASSERT_EQ(pipe.StartJob(PrintJob::kReport), 0);
    ASSERT_EQ(SendAll(pipe, std::string(1000, 'r')), 0);
    EXPECT_EQ(pipe.EndJob(), 57);
    EXPECT_EQ(pipe.EndJob(), 57) << "the retry";
    EXPECT_EQ(commands.Started(), 2);
  }
  EXPECT_EQ(commands.Started(), 2);
}

// A command that takes no byte, or does not empty the pipe, or does not end, for the whole
// patience is a printer that is off: a time-out (24) that leaves the pipe and the command as
// they are. The retry goes on with the same command where the wait left it, so that once
// it goes on the job reaches its output once and whole, however often it timed out; one
// that never goes on is named at the end, and its target's end does not wait for it again.
TEST(PrinterTargets, ACommandThatStallsForThePatienceTimesOut) {
  constexpr std::chrono::milliseconds kPatience{300};
  struct Step {
    char what;   // 's' sends the rest of the job, 'e' ends the job, 'g' opens the gate
    int status;  // what the target answers
  };
  struct Case {
    const char* what;
    const char* command;  // OUT and FLAG stand for files of the test's folder
    size_t job;           // bytes of the job
    std::vector<Step> steps;
    int starts;        // commands started in all
    bool printed;      // OUT holds the job
    const char* left;  // what the end of the program is told of the command, or ""
  };
  constexpr size_t kMoreThanAPipe = 300000;
  const Case cases[] = {
      {"never reads",
       "exec sleep 30",
       kMoreThanAPipe,
       {{'s', 24}, {'s', 24}, {'e', 24}},
       1,
       false,
       "the command took no byte for 300 ms, with "},
      {"reads, never ends",
       "cat > OUT; exec sleep 30",
       kMoreThanAPipe,
       {{'s', 0}, {'e', 24}, {'e', 24}},
       1,
       true,
       "the command has not ended 300 ms after its job; it is left running"},
      {"slow to read",
       ": < GATE; exec cat > OUT",
       kMoreThanAPipe,
       {{'s', 24}, {'g', 0}, {'s', 0}, {'e', 0}},
       1,
       true,
       ""},
      {"slow to empty the pipe",
       ": < GATE; exec cat > OUT",
       20000,
       {{'s', 0}, {'e', 24}, {'g', 0}, {'e', 0}},
       1,
       true,
       ""},
      {"slow to end",
       "cat > OUT; : < GATE",
       kMoreThanAPipe,
       {{'s', 0}, {'e', 24}, {'g', 0}, {'e', 0}},
       1,
       true,
       ""},
      // Started again after a failure, and slow to take the job's copy.
      {"slow to take the job again",
       "if [ -e FLAG ]; then : < GATE; exec cat > OUT; else touch FLAG; cat > /dev/null; exit 1; "
       "fi",
       kMoreThanAPipe,
       {{'s', 0}, {'e', 57}, {'e', 24}, {'e', 24}, {'g', 0}, {'e', 0}},
       2,
       true,
       ""},
  };
  // No length of a pipe's worth of it repeats: a byte doubled or lost shows.
  std::string job;
  for (size_t i = 0; i < kMoreThanAPipe; ++i)
    job += static_cast<char>('a' + (i * 7 + i / 251) % 26);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::PrinterCommands commands(dir);
    std::string command = c.command;
    for (const char* name : {"OUT", "FLAG"}) {
      const std::string path = "'" + dir.PathOf(name) + "'";
      for (size_t at = 0; (at = command.find(name, at)) != std::string::npos; at += path.size()) {
        command.replace(at, std::strlen(name), path);
      }
    }
    const std::string bytes = job.substr(0, c.job);
    auto pipe = std::make_unique<PipePrinterTarget>(commands.Command(command), kPatience);
    ASSERT_EQ(pipe->StartJob(PrintJob::kReport), 0);
    size_t sent = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string("step ") + step.what);
      int status = 0;
      if (step.what == 's') {
        sent += pipe->SendBytes(std::string_view(bytes).substr(sent), status);
      } else if (step.what == 'e') {
        status = pipe->EndJob();
      } else {
        ASSERT_TRUE(commands.OpenGate()) << "the command never came to its gate";
      }
      ASSERT_EQ(status, step.status) << pipe->FailureReason();
      if (status == 24) {
        EXPECT_NE(pipe->FailureReason().find("300 ms"), std::string::npos) << pipe->FailureReason();
      }
    }
    EXPECT_EQ(commands.Started(), c.starts);
    if (c.printed) {
      EXPECT_EQ(sent, bytes.size());
      EXPECT_TRUE(dir.Read("OUT") == bytes)
          << "the command's output holds " << dir.Read("OUT").size() << " bytes of "
          << bytes.size();
    }
    const std::vector<std::string> problems = pipe->Problems();
    const std::string left = c.left;
    if (left.empty()) {
      EXPECT_EQ(problems.size(), c.starts == 1 ? 0u : 1u) << "only the failure of the first";
    } else {
      ASSERT_FALSE(problems.empty());
      EXPECT_EQ(problems.back().find("|echo "), 0u) << problems.back();
      EXPECT_NE(problems.back().find(left), std::string::npos) << problems.back();
    }
    // The command left running does not hold up the end of its target.
    EXPECT_TRUE(testing::ReturnsWithoutWaiting([&] { pipe.reset(); }, [&] { commands.EndAll(); }))
        << "the end of the target waited for the command";
  }
}

// A target that ends in the middle of a job ends it, and waits for its command at most the
// patience: what the command took is printed, and one that never ends is left running.
TEST(PrinterTargets, TheEndOfTheTargetWaitsForItsCommandAtMostThePatience) {
  TempDir dir;
  testing::PrinterCommands commands(dir);
  auto pipe = std::make_unique<PipePrinterTarget>(
      commands.Command("cat > '" + dir.PathOf("OUT") + "'; exec sleep 30"),
      std::chrono::milliseconds(200));
  ASSERT_EQ(pipe->StartJob(PrintJob::kReport), 0);
  EXPECT_EQ(SendAll(*pipe, "the job\r\n"), 0);
  EXPECT_TRUE(testing::ReturnsWithoutWaiting([&] { pipe.reset(); }, [&] { commands.EndAll(); }))
      << "the end of the target waited for the command beyond its patience";
  EXPECT_EQ(dir.Read("OUT"), "the job\r\n");
}

TEST(PrinterTargets, ADeviceIsWrittenDirectly) {
  DevicePrinterTarget device("/dev/null");  // no printer status to ask: every byte goes out
  EXPECT_EQ(SendAll(device, "abc"), 0);
  EXPECT_EQ(device.Describe(), "/dev/null");
  DevicePrinterTarget missing("/dev/no-such-printer");
  EXPECT_EQ(missing.Send('a'), 24);
}

TEST(PrinterTargets, StatusBitsOfTheParallelPort) {
  struct Case {
    int lp_status;
    int error;
  };
  const Case cases[] = {
      {LP_PSELECD | LP_PERRORP | LP_PBUSY, 0},
      {LP_PSELECD | LP_PERRORP | LP_POUTPA, 27},
      {LP_PSELECD | LP_POUTPA, 27},  // out of paper before the error line
      {LP_PSELECD, 57},
      {LP_PERRORP, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrinterStatusError(c.lp_status), c.error) << c.lp_status;
  }
}

TEST(PrinterTargets, TheTargetTextChoosesTheKind) {
  struct Case {
    std::string target;
    std::string described;
    bool device;
  };
  const Case cases[] = {{"", "LPT1.PRN", false},
                        {"|lp -d office", "|lp -d office", false},
                        {"/dev/null", "/dev/null", true},
                        {"out/paper.prn", "out/paper.prn", false}};
  for (const Case& c : cases) {
    auto port = MakePrinterTarget(c.target);
    EXPECT_EQ(port->Describe(), c.described);
    EXPECT_EQ(dynamic_cast<DevicePrinterTarget*>(port.get()) != nullptr, c.device) << c.target;
  }
}

}  // namespace
}  // namespace dz
