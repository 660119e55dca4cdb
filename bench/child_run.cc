/*
 * Times a command from just before GNU time is spawned until it has been waited for, and takes the
 * peak memory from the report that time leaves in the scratch file. The wall time therefore
 * includes the start of time itself. A failure to start time ends the whole bench, while a failure
 * of the measured command comes back in the status for the caller to judge.
 */
#include "bench/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace dz::bench {
namespace {

constexpr const char* kTime = "/usr/bin/time";

}  // namespace

ChildRun RunMeasured(const ChildCommand& command, const std::string& scratch) {
  std::vector<std::string> args = {kTime, "-f", "%M", "-o", scratch, "--"};
  args.insert(args.end(), command.argv.begin(), command.argv.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = command.input.empty() ? "/dev/null" : command.input;
  const std::string out = command.output.empty() ? "/dev/null" : command.output;
  // The child carries out these actions in order, so relative input and output paths resolve in
  // the bench's own directory, before the change to command.directory. time opens its report after
  // that change, so scratch must be absolute when a directory is given.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!command.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  }

  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, kTime, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "dizoruz_bench: cannot start %s: %s\n", kTime, std::strerror(failed));
    std::exit(1);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);

  // time writes "Command exited with non-zero status N" or "... terminated by signal N"
  // before the figure when the program did not end well; the figure is the last line.
  std::ifstream report(scratch);
  // The last line made of digits alone wins: after "Command exited with non-zero status 1" and
  // "5120" the peak is 5120. Without such a line it stays 0.
  for (std::string line; std::getline(report, line);) {
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
      run.peak_kib = std::atol(line.c_str());
    }
  }
  std::remove(scratch.c_str());
  return run;
}

void Say(const std::string& text) { std::fprintf(stderr, "bench: %s\n", text.c_str()); }

void Fail(const std::string& text) {
  std::fprintf(stderr, "dizoruz_bench: %s\n", text.c_str());
  std::exit(1);
}

void Shell(const std::string& command) {
  // The assignments reach the first command of the line alone; one joined on with && would run
  // without them.
  if (std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 " + command).c_str()) != 0) {
    Fail("failed: " + command);
  }
}

}  // namespace dz::bench
