// Running a built program as a child process with a clean signal state and given limits.
#include "support/program.h"

#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace zumelto::test {

namespace {

// Reads both pipes to their ends at once, so that neither fills while the other waits.
void Collect(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN: a closed pipe may report only a hang-up, and the
      // read below must still run to see the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished pipe drops out while the other goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& exe, const std::vector<std::string>& args,
                      long long fileSizeLimit) {
  ProgramRun run;
  int outPipe[2], errPipe[2];
  // Close-on-exec removes the child's original pipe ends at exec; the copies dup2 puts on 1 and 2
  // lack the flag and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    run.failure = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    run.failure = std::string("pipe: ") + std::strerror(errno);
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  // Built before the fork, because allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(126);
    // Ignored signals and the blocked mask both survive exec, so each is reset here.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);  // what cannot be set fails harmlessly
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fileSizeLimit >= 0) {
      const rlimit limit = {rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or Collect would never see the end of either pipe.
  close(outPipe[1]);
  close(errPipe[1]);
  if (child < 0) {
    run.failure = std::string("fork: ") + std::strerror(errno);
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }
  // Output is drained before waiting: a child blocked on a full pipe would never exit.
  Collect(outPipe[0], errPipe[0], run.out, run.err);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      run.failure = std::string("waitpid: ") + std::strerror(errno);
      return run;
    }
  }
  // A child ended by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace zumelto::test

#endif
