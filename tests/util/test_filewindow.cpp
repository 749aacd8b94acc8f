// The window over a file: reads larger than its chunk, reads that go back and forth, and a
// file that shrinks while it is read, as a loader meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/bytes.h"
#include "archive/jwwdata.h"
#include "support/detailwords.h"
#include "support/files.h"
#include "support/jwwbuilder.h"
#include "support/tempdir.h"
#include "util/filebuf.h"

namespace zumelto {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
constexpr size_t kChunk = FileWindow::kChunk;

// Bytes that tell their offset: a byte read from the wrong place, or one the file never
// held, differs within a few bytes.
Bytes Pattern(size_t n) {
  Bytes v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(((i + 1) * 0x9E3779B97F4A7C15ull) >> 56);
  return v;
}

// Whether window holds the bytes of file from offset on.
testing::AssertionResult HoldsBytesAt(std::span<const uint8_t> window, const Bytes& file,
                                      uint64_t offset) {
  if (offset + window.size() > file.size())
    return testing::AssertionFailure() << window.size() << " bytes at " << offset << " pass the "
                                       << file.size() << " the file holds";
  const auto at = file.begin() + std::ptrdiff_t(offset);
  const auto diff = std::mismatch(window.begin(), window.end(), at);
  if (diff.first != window.end())
    return testing::AssertionFailure()
           << "byte " << offset + uint64_t(diff.first - window.begin()) << " differs";
  return testing::AssertionSuccess();
}

struct Read {
  uint64_t offset;
  size_t want;
};

// One after another through one window, each read must give what it wants (all that is
// left when the file ends first), the file's own bytes, however it stands to the bytes the
// window holds from the read before.
TEST(FileWindow, ReadsOfAnySizeGiveTheFilesBytes) {
  test::TempDir dir;
  const Bytes bytes = Pattern(3 * kChunk + 777);
  const uint64_t size = bytes.size();
  const fs::path file = dir.Write("big.bin", bytes);
  const Read reads[] = {
      {0, 100},                          // the first chunk
      {50, 2 * kChunk},                  // larger than a chunk, after bytes already held
      {2 * kChunk + 10, kChunk + 5000},  // larger than a chunk and than what is left
      {0, size_t(size)},                 // the whole file at once
      {kChunk - 3, 7},                   // back, across a chunk's end
      {10, 10},                          // back to the start
      {size - 1, 4 * kChunk},            // the last byte, wanting far more
      {size, 10},                        // nothing left
      {kChunk, kChunk},                  // exactly one chunk, from a chunk's start
      {kChunk + 1, 3 * kChunk},          // on from within the bytes held
  };
  FileWindow w;
  ASSERT_TRUE(w.Open(file));
  EXPECT_EQ(w.size(), size);
  for (const Read& r : reads) {
    SCOPED_TRACE(testing::Message() << r.want << " bytes at " << r.offset);
    const std::span<const uint8_t> got = w.Window(r.offset, r.want);
    EXPECT_GE(got.size(), std::min<uint64_t>(r.want, size - r.offset));
    EXPECT_TRUE(HoldsBytesAt(got, bytes, r.offset));
  }
}

// The file is cut to each length below once the window holds its first chunk. A read
// that needs bytes the file no longer holds comes back short, though size() still tells
// the length the file had when opened: that is how the reader learns of it. It never
// gives bytes from past the new end that it has not read before, nor bytes from another
// place.
TEST(FileWindow, AFileThatShrinksWhileReadGivesShortWindows) {
  const Bytes bytes = Pattern(3 * kChunk + 777);
  for (const uint64_t cut : {uint64_t(0), uint64_t(100), uint64_t(kChunk - 1), uint64_t(kChunk),
                             uint64_t(kChunk + 1), uint64_t(2 * kChunk + 3)}) {
    SCOPED_TRACE(testing::Message() << "cut to " << cut);
    test::TempDir dir;
    const fs::path file = dir.Write("shrinks.bin", bytes);
    FileWindow w;
    ASSERT_TRUE(w.Open(file));
    const std::span<const uint8_t> first = w.Window(0, 100);
    ASSERT_GE(first.size(), 100u);
    const size_t held = first.size();  // the bytes read before the cut
    EXPECT_TRUE(HoldsBytesAt(first, bytes, 0));
    fs::resize_file(file, cut);
    EXPECT_EQ(w.size(), bytes.size());

    // Each read gives the bytes the file still has, up to what it wants or more, and none
    // past the new end but those the window held before the cut.
    const auto expectRead = [&](uint64_t offset, size_t want, uint64_t end) {
      SCOPED_TRACE(testing::Message() << want << " bytes at " << offset);
      const std::span<const uint8_t> got = w.Window(offset, want);
      const uint64_t there = end > offset ? end - offset : 0;
      EXPECT_GE(got.size(), std::min<uint64_t>(want, there));
      EXPECT_LE(got.size(), there);
      EXPECT_TRUE(HoldsBytesAt(got, bytes, offset));
    };
    expectRead(held - 50, 1000, std::max<uint64_t>(cut, held));  // on past the bytes held
    for (const uint64_t offset : {uint64_t(kChunk + 1), uint64_t(2 * kChunk), bytes.size() - 5})
      expectRead(offset, 10, cut);        // wholly past them
    expectRead(0, 2 * kChunk + 10, cut);  // larger than a chunk, from the start again
  }
}

// A drawing cut while it is loaded through the window fails as damaged, where it was cut;
// the same load of the whole file succeeds.
TEST(FileWindow, ALoadThroughAShrinkingFileFailsAsDamaged) {
  test::TempDir dir;
  const Bytes drawing = test::DrawingWithDefsOutOfPlace(30000);
  ASSERT_GT(drawing.size(), 3 * kChunk);
  const fs::path file = dir.Write("plan.jww", drawing);
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "whole");
    FileWindow w;
    ASSERT_TRUE(w.Open(file));
    ASSERT_GE(w.Window(0, 100).size(), 100u);
    if (cut) fs::resize_file(file, 2 * kChunk + 10);
    ByteReader in(w);
    TJwwData d;
    d.BindImageExp = true;
    EXPECT_EQ(d.LoadFrom(in), !cut) << test::Words(d.LastFault.Detail);
    if (!cut) continue;
    EXPECT_EQ(d.LastFault.Fault, TArchiveFault::Damaged);
    EXPECT_NE(test::Words(d.LastFault.Detail).find("ends inside the entity list"),
              std::string::npos)
        << test::Words(d.LastFault.Detail);
  }
}

}  // namespace
}  // namespace zumelto
