// Runs test code as the unprivileged user "nobody", for permission behaviour as users meet it.
// POSIX only: Windows has no such user, and its tests skip what needs one.
#pragma once

#ifndef _WIN32
#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace zumelto::test {

// What RunAsNobody gives instead of body's result.
inline constexpr int kForkFailed = -1;
inline constexpr int kChildKilled = -2;  // by a signal, e.g. an abort
inline constexpr int kDropFailed = -3;   // it could not become nobody

// Runs body in a child process that first becomes nobody (its user, its primary group and
// no others) when this process is root, and exits with body's result (0 to 124). Gives
// that result, or one of the values above. body runs in another process, so its EXPECTs
// do not reach this one: it reports by its result (and may explain on stderr).
int RunAsNobody(const std::function<int()>& body);

// The user and group RunAsNobody runs body as: nobody's when this process is root (false
// when the system has no such user), else this process's own.
bool NobodyIds(uid_t& uid, gid_t& gid);

// Makes p belong to that user (nothing to do when not root); false on failure.
bool GiveToNobody(const std::filesystem::path& p);

}  // namespace zumelto::test

#endif
