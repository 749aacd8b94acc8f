// Running test code as "nobody": a child process that drops root's privileges first.
#include "support/nobody.h"

#ifndef _WIN32

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zumelto::test {

namespace {

constexpr int kDropExit = 125;

}  // namespace

bool NobodyIds(uid_t& uid, gid_t& gid) {
  if (geteuid() != 0) {
    uid = geteuid();
    gid = getegid();
    return true;
  }
  const passwd* pw = getpwnam("nobody");
  if (!pw) return false;
  uid = pw->pw_uid;
  gid = pw->pw_gid;
  return true;
}

bool GiveToNobody(const std::filesystem::path& p) {
  if (geteuid() != 0) return true;
  uid_t uid;
  gid_t gid;
  return NobodyIds(uid, gid) && lchown(p.c_str(), uid, gid) == 0;
}

int RunAsNobody(const std::function<int()>& body) {
  const bool root = geteuid() == 0;
  uid_t uid = 0;
  gid_t gid = 0;
  if (!NobodyIds(uid, gid)) return kDropFailed;  // looked up before the fork, not in the child
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return kForkFailed;
  if (child == 0) {
    if (root &&
        (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || geteuid() != uid)) {
      _exit(kDropExit);
    }
    const int result = body();
    std::fflush(nullptr);
    _exit(result);  // no exit handlers: they belong to the parent's test run
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kChildKilled;
  }
  if (!WIFEXITED(status)) return kChildKilled;
  if (WEXITSTATUS(status) == kDropExit) return kDropFailed;
  return WEXITSTATUS(status);
}

}  // namespace zumelto::test

#endif
