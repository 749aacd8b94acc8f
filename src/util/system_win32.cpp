// The program's place in the system on Windows: its own path and process, the user's
// folders, the console and Ctrl-C.
#include "util/system.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "util/encoding.h"
#include "util/fileutil.h"
#include "util/win32.h"
// After windows.h, which they need.
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

namespace zumelto {

namespace fs = std::filesystem;

namespace {

// The value of an environment variable when it names an absolute path.
fs::path AbsoluteEnv(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  DWORD n = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
  if (n >= value.size()) {  // too small: n is the size it needs
    value.resize(n);
    n = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
  }
  if (n == 0 || n >= value.size()) return {};
  value.resize(n);
  fs::path p(value);
  return p.is_absolute() ? p : fs::path();
}

std::atomic<bool>* interrupt_flag = nullptr;
std::atomic<int> interrupts{0};

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  if (interrupts++ > 0) return FALSE;  // the second one: the default, which ends the program
  if (interrupt_flag) *interrupt_flag = true;
  return TRUE;
}

UINT original_output_cp = 0;

void RestoreConsole() {
  if (original_output_cp) SetConsoleOutputCP(original_output_cp);
}

}  // namespace

fs::path ExecutablePath(const char* argv0) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    if (buffer.size() >= 32768) break;  // the longest path the system has
    buffer.resize(buffer.size() * 2);
  }
  std::error_code ec;
  return fs::absolute(ToPath(FromUtf8(argv0 ? argv0 : "")), ec);
}

fs::path ProgramFileName(const std::string& name) { return fs::path(name + ".exe"); }

long CurrentProcessId() { return long(GetCurrentProcessId()); }

TLocalTime LocalTimeNow() {
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  TLocalTime t;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  t.Year = local.wYear;
  t.Month = local.wMonth;
  t.Day = local.wDay;
  t.Hour = local.wHour;
  t.Minute = local.wMinute;
  t.Second = local.wSecond;
  t.Millisecond = local.wMilliseconds;
  FILETIME fu, fl;
  if (SystemTimeToFileTime(&utc, &fu) && SystemTimeToFileTime(&local, &fl)) {
    const int64_t u = (int64_t(fu.dwHighDateTime) << 32) | fu.dwLowDateTime;
    const int64_t l = (int64_t(fl.dwHighDateTime) << 32) | fl.dwLowDateTime;
    t.OffsetMinutes = int((l - u) / 600000000);
  }
  return t;
}

bool FolderWritable(const fs::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // A probe that the system deletes as it is closed: nothing stays behind.
  const std::wstring probe =
      (folder / (L".zumelto-probe-" + std::to_wstring(GetCurrentProcessId()))).native();
  const HANDLE h = CreateFileW(
      probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(h);
  return true;
}

fs::path UserConfigFolder() { return AbsoluteEnv(L"APPDATA"); }

fs::path ConfigFolderName() { return L"Zumelto"; }

fs::path ProgramCacheFolder() {
  const fs::path local = AbsoluteEnv(L"LOCALAPPDATA");
  return local.empty() ? fs::path() : local / L"Zumelto" / L"cache";
}

bool FileNamesFoldCase() { return true; }

namespace {

// A known folder's path (without checking that it exists); empty when the system has none.
fs::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  fs::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) result = path;
  CoTaskMemFree(path);
  return result.is_absolute() ? result : fs::path();
}

// Whether the two names are one, regardless of letter case, as the file system sees them.
bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether folder is base or lies inside it, compared name by name: "C:\Programs" holds
// "c:\programs\Zumelto" but not "C:\ProgramsX". Both are absolute and normal.
bool IsWithin(const fs::path& folder, const fs::path& base) {
  auto f = folder.begin();
  for (const fs::path& part : base) {
    if (part.empty()) continue;  // after a trailing separator
    if (f == folder.end() || !SameName(f->native(), part.native())) return false;
    ++f;
  }
  return true;
}

}  // namespace

// Installers put programs into the user's own programs folder (a per-user install, which
// the user can write) or the system's program folders; a copy placed anywhere else is
// portable.
bool IsSystemProgramFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path f = fs::absolute(folder, ec);
  if (ec) return false;
  f = f.lexically_normal();
  fs::path userPrograms = KnownFolder(FOLDERID_UserProgramFiles);
  if (userPrograms.empty()) {
    if (const fs::path local = AbsoluteEnv(L"LOCALAPPDATA"); !local.empty())
      userPrograms = local / L"Programs";
  }
  for (const fs::path& programs :
       {userPrograms, KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86)})
    if (!programs.empty() && IsWithin(f, programs.lexically_normal())) return true;
  return false;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    const std::wstring_view arg(wide[i]);
    args.push_back(ToUtf8(std::u16string(arg.begin(), arg.end())));
  }
  LocalFree(wide);
  return args;
}

void UseUtf8Console() {
  const UINT current = GetConsoleOutputCP();
  if (current == 0 || current == CP_UTF8) return;  // no console, or already UTF-8
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  original_output_cp = current;
  std::atexit(RestoreConsole);
}

void CatchInterrupt(std::atomic<bool>& flag) {
  interrupt_flag = &flag;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void IgnoreFileSizeSignal() {}

}  // namespace zumelto
