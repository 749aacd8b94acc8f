// SHA-256 against the FIPS 180 examples, both the processor's instructions and the portable
// rounds, in pieces of every size, and of files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "util/fileutil.h"
#include "util/sha256.h"

namespace zumelto {
namespace {

// The SHA-256 code is checked by making independent routes to a digest agree. The published
// digests in the example table pin down the one-shot function, the portable rounds and a hasher
// fed in pieces. Later tests then take the one-shot result as the reference for other lengths, for
// files on disk and for files hashed while they are written. The helper here only views a string's
// memory, so the string must outlive the span.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct Example {
  std::string message;
  const char* digest;
};

std::vector<Example> Examples() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

TEST(Sha256, TheFipsExamplesEitherWayAndInPiecesOfAnySize) {
  for (const Example& e : Examples()) {
    SCOPED_TRACE(e.message.substr(0, 20) + " (" + std::to_string(e.message.size()) + ")");
    EXPECT_EQ(Sha256Hex(Sha256(Bytes(e.message))), e.digest);
    EXPECT_EQ(Sha256Hex(internal::Sha256Portable(Bytes(e.message))), e.digest);
    // Sizes below, at and just past a 64-byte block leave the hasher with differing partial blocks
    // between updates. The last, 4103, is 64 whole blocks and 7 bytes over.
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 4096u + 7u}) {
      // The million-byte message skips pieces of 1 and 3 bytes, which would take 1,000,000 and
      // 333,334 updates; 55 takes 18,182.
      if (e.message.size() > 100000 && piece < 55) continue;
      TSha256 h;
      // For the empty message this loop never runs, so Final without any Update must still give
      // the digest of nothing.
      for (size_t at = 0; at < e.message.size(); at += piece)
        h.Update(Bytes(e.message).subspan(at, std::min(piece, e.message.size() - at)));
      EXPECT_EQ(Sha256Hex(h.Final()), e.digest) << piece;
    }
  }
}

// Every length around the block and padding edges: both ways agree (the padding of 55, 56
// and 64 bytes each takes another path), and an object starts over after Final.
TEST(Sha256, BothWaysAgreeOnEveryLengthAcrossTheBlockEdges) {
  std::string m;
  // Kept across the loop, so state left over from one length would spoil the digest of the next.
  TSha256 reused;
  for (size_t n = 0; n <= 200; ++n) {
    const TSha256Digest fast = Sha256(Bytes(m));
    EXPECT_EQ(fast, internal::Sha256Portable(Bytes(m))) << n;
    reused.Update(Bytes(m));
    EXPECT_EQ(reused.Final(), fast) << n;
    // Grows the message after the checks, so it holds exactly n bytes at the top of each round.
    m += char('a' + n * 7 % 26);
  }
}

TEST(Sha256, HexIsStrict) {
  TSha256Digest d{};
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  ASSERT_TRUE(ParseSha256Hex(abc, d));
  EXPECT_EQ(d, Sha256(Bytes("abc")));
  EXPECT_TRUE(
      ParseSha256Hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", d));
  // One digit short, one too many, then two of the right length with a bad character, which a
  // length check alone would pass, and last the empty string.
  for (const std::string& bad :
       {abc.substr(1), abc + "0", abc.substr(0, 63) + "g", " " + abc.substr(1), std::string()})
    EXPECT_FALSE(ParseSha256Hex(bad, d)) << bad;
}

TEST(Sha256, AFileHashesAsItsBytes) {
  test::TempDir dir;
  std::string content;
  for (int i = 0; i < 700000; ++i) content += char(i * 31 % 251);  // more than a window
  const auto file = dir.path() / "f.bin";
  // The temporary stream closes at the end of this statement, so the content is flushed before the
  // file is hashed.
  std::ofstream(file, std::ios::binary) << content;
  TSha256Digest d{};
  uint64_t size = 0;
  ASSERT_TRUE(HashFile(file, d, size));
  EXPECT_EQ(size, content.size());
  EXPECT_EQ(d, Sha256(Bytes(content)));
  std::error_code error;
  EXPECT_FALSE(HashFile(dir.path() / "missing", d, size, &error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(HashFile(dir.path(), d, size, &error)) << "a folder is no file";
}

// Files hashed behind their writers, one after another: as written, patched while written
// (read again once the writer ends), and given up (no digest, nothing held).
TEST(Sha256, TheTrailingHasherGivesEachFileItsDigest) {
#ifdef _WIN32
  GTEST_SKIP() << "a file being written is not read beside its writer on Windows";
#endif
  test::TempDir dir;
  TTrailingHasher hasher;
  TStagedWrites staged;
  std::vector<std::shared_ptr<TTrailingHasher::Job>> jobs;
  std::vector<std::vector<uint8_t>> contents;
  // Sizes run from 17 bytes, a single Put, to 1,500,017.
  for (int file = 0; file < 6; ++file) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < size_t(300000 * file + 17); ++i) bytes.push_back(uint8_t(i * 7 + file));
    const bool patch = file == 3, abandon = file == 4;
    ASSERT_TRUE(staged.Stage(dir.path() / ("f" + std::to_string(file)), [&](ByteSink& out) {
      auto job = hasher.Begin(out);
      if (!job) return false;
      for (size_t at = 0; at < bytes.size(); at += 70000) {
        const size_t n = std::min<size_t>(70000, bytes.size() - at);
        if (!out.Put({bytes.data() + at, n})) return false;
        // Takes the total written so far, not the piece: file 1 reports 70000, 140000, 210000,
        // 280000 and 300017.
        hasher.Advance(*job, at + n);
      }
      if (patch) {
        // The expected bytes change too: byte 5 of file 3 was 0x26, so a digest of the bytes as
        // first written would not match.
        bytes[5] = 0xEE;
        hasher.Patched(*job);
        if (!out.PatchAt(5, {&bytes[5], 1})) return false;
      }
      if (abandon)
        hasher.Abandon(*job);
      else
        hasher.End(*job, bytes.size());
      jobs.push_back(std::move(job));
      return true;
    }));
    contents.push_back(bytes);
  }
  ASSERT_EQ(jobs.size(), contents.size());
  staged.Commit();  // renamed meanwhile: the hasher reads its own descriptors
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::optional<TFileDigest> d = hasher.Wait(*jobs[i]);
    // File 4 was abandoned, so waiting on it must return without a digest.
    if (i == 4) {
      EXPECT_FALSE(d);
      continue;
    }
    ASSERT_TRUE(d) << i;
    EXPECT_EQ(d->Size, contents[i].size());
    EXPECT_EQ(d->Sha256, Sha256(contents[i])) << i;
  }
}

}  // namespace
}  // namespace zumelto
