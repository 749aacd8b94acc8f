// Runs zumelto-cli command lines in process for the tests, with a temporary settings file
// and builds the small drawings and figures they work on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"

namespace zumelto::test {

struct CliRun {
  int code = -1;
  std::string out, err;
  nlohmann::json json() const { return nlohmann::json::parse(out); }
};

// A settings file of their own, never the user's.
class CliHome {
 public:
  CliHome() { env_.SettingsFile = dir_.path() / "zumelto.dat"; }
  cli::CliEnv& env() { return env_; }
  const std::filesystem::path& path() const { return dir_.path(); }

  CliRun Run(std::vector<std::string> args) const {
    args.insert(args.begin(), "zumelto-cli");
    std::ostringstream out, err;
    CliRun r;
    r.code = cli::RunCli(args, out, err, env_);
    r.out = out.str();
    r.err = err.str();
    return r;
  }

 private:
  TempDir dir_;
  cli::CliEnv env_;
};

// Whether r is a failed run that printed just what a script reads of one: exit status
// code, one line on stderr, and on stdout the one JSON document {"error": that line's
// message, "exit": code}.
inline ::testing::AssertionResult IsFailureDocument(const CliRun& r, int code) {
  const std::string prefix = "zumelto-cli: ";
  if (r.code != code)
    return ::testing::AssertionFailure() << "exit " << r.code << ", not " << code << "\n" << r.err;
  if (r.out.empty() || r.out.find('\n') != r.out.size() - 1)
    return ::testing::AssertionFailure() << "not one line on stdout: " << r.out;
  const nlohmann::json doc = nlohmann::json::parse(r.out, nullptr, false);
  if (!doc.is_object() || doc.size() != 2 || !doc.contains("error") || !doc["error"].is_string() ||
      doc.value("exit", -1) != code)
    return ::testing::AssertionFailure()
           << "not {\"error\": ..., \"exit\": " << code << "}: " << r.out;
  if (r.err != prefix + doc["error"].get<std::string>() + "\n")
    return ::testing::AssertionFailure() << "the error is not stderr's message: " << r.out << r.err;
  return ::testing::AssertionSuccess();
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Writes p with these bytes, making its folder first.
inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string S(const std::filesystem::path& p) { return p.string(); }

// A drawing of version ver with one text per font given, all on layer group 0, pen 1.
inline std::vector<uint8_t> TextDrawing(int ver, const std::vector<std::u16string>& fonts,
                                        const std::u16string& memo = u"") {
  JwwBuilder b(ver);
  JwwHeaderTables t;
  SizeHeaderTables(t);
  t.Enthd.strMemo = memo;
  b.Header(t).Count(uint32_t(fonts.size()));
  for (const auto& f : fonts) b.Moji(MakeMoji(f, u"x"));
  b.DefCount(0);
  if (ver >= 700) b.w().i32(0);
  return b.bytes();
}

// A figure of version ver holding one text in font.
inline std::vector<uint8_t> TextFigure(int ver, const std::u16string& font) {
  JwwBuilder b(ver);
  ByteWriter& w = b.w();
  w.bytes(std::vector<uint8_t>{'J', 'w', 's', 'D', 'a', 't', 'a'});
  w.fill(0x2E, 193);
  w.i32(ver);
  w.f64(0);
  w.f64(0);
  for (int g = 0; g < 16; ++g) w.f64(1);
  for (int i = 0; i < 6; ++i) w.i32(0);
  for (int i = 0; i < 10; ++i) w.f64(0);
  b.Count(1).Moji(MakeMoji(font, u"y"));
  b.DefCount(0);
  return b.bytes();
}

}  // namespace zumelto::test
