// TJwwData: the in-memory JWW drawing, with its file check, full load and writers.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "archive/bytes.h"
#include "archive/header.h"
#include "archive/jwdata.h"

namespace zumelto {

class TJwwData : public JwwHeaderTables, public JwEntities {
 public:
  TJwwData() { DataInit(); }
  ~TJwwData() override { DataFree(); }

  // Empties the drawing: header and tables at their defaults, no entities, no
  // definitions, no images, FileOutOpt 0, MojiEncode false, LastFault None. The two image
  // flags stay.
  void DataInit();
  // Releases everything the drawing holds, then DataInit.
  void DataFree();

  // True when the file starts with "JwwData." and a version 220..700. Touches nothing.
  // When the file cannot be read at all, error (when given) receives the reason as
  // ReadFileBytes gives it; it is left as it was for a file that was read and is no drawing.
  static bool FileCheck(const std::filesystem::path& fname, std::error_code* error = nullptr);
  // DataInit, then the complete drawing, then the block tree (also after a failure past
  // the header). False on any damage, with LastFault telling why (Open, Format, Damaged,
  // OutOfMemory); the drawing then keeps what was read. Never throws, and allocates no
  // more than the file's bytes can justify (the images' bytes included).
  bool FileIn(const std::filesystem::path& fname);
  // FileIn on a buffer already in memory.
  bool LoadBytes(std::span<const uint8_t> bytes);
  // FileIn on a reader, over memory or a file.
  bool LoadFrom(ByteReader& in);

  // Writes the drawing to fname in version ver (see SaveBytes). The file is replaced only
  // when complete: on any failure an existing file is left as it was, false is returned
  // and LastFault tells why (Write when the file itself could not be written).
  bool FileOut(const std::filesystem::path& fname, int ver);
  // The bytes FileOut writes: the header with its normalisations, the entities, every
  // block definition renumbered 0, 1, 2 ... in list order with the insertions to match, and
  // from version 700 every bound image as read. False, with LastFault Image, when the
  // images cannot go out whole: below version 700, or an image read without its bytes.
  // out's storage is reused; after a failure its contents are undefined.
  bool SaveBytes(int ver, std::vector<uint8_t>& out);
  // The same bytes sent to sink through window (its storage reused), so that the whole
  // file is never held. A sink that refuses bytes stops the writing with LastFault Write;
  // what it was given by then is no complete file.
  bool SaveTo(int ver, ByteSink& sink, std::vector<uint8_t>& window);

  // Bytes of the file the last load consumed (for diagnostics and tests).
  size_t ConsumedBytes = 0;

 private:
  // Writes into buf, or through buf as a window into sink when one is given.
  bool WriteTo(int ver, std::vector<uint8_t>& buf, ByteSink* sink);
};

// Done with a drawing: releases everything it holds, its images included.
void JwwDataFree(TJwwData& d);

class ArchiveOut;
class TListStream;

// Reads a drawing and writes it again in the version it was read in at the same time,
// each record of its own entity list as it arrives, so that the list is never held
// whole: the drawing keeps only its header, block definitions and images (and builds no
// block tree, which the writer does not need).
// Every string is written in Unicode form exactly when the file holds one. The bytes are
// those that FileIn followed by SaveTo would give, with whatever onText changed in the
// texts and dimension texts of the list; between Read and Finish the caller may change
// the block definitions.
//
//   TJwwStream s(d, sink, window);
//   if (s.Read(src, onText)) { ... the definitions ...; if (s.Finish()) done; }
//
// A file that holds a Unicode string only after the first string was written cannot be
// written this way: Read fails with LastFault Write; the writing must start over.
class TJwwStream final : private TEntityReceiver {
 public:
  // onText(text, true for a dimension's text) sees each text before it is written.
  using TextFn = std::function<void(TEntJwwMoji&, bool)>;

  TJwwStream(TJwwData& d, ByteSink& sink, std::vector<uint8_t>& window);
  ~TJwwStream() override;
  TJwwStream(const TJwwStream&) = delete;
  TJwwStream& operator=(const TJwwStream&) = delete;

  // Loads src as FileIn does while writing the header and the entity list. False when
  // the load fails (LastFault as FileIn gives it), when writing fails (LastFault Write or
  // OutOfMemory) or when the encoding changed; what was sent is then no complete file.
  bool Read(const std::filesystem::path& src, const TextFn& onText);
  // Writes the block definitions and the images and completes the file. False, with
  // d's LastFault, when the images cannot go out whole or writing fails.
  bool Finish();

 private:
  bool Begin(uint32_t count) override;
  bool Take(const EntityListsRef& lists, const TEntJwwNo& entry) override;
  bool TakePlain(int kind, const TEntJwwAttr& att, std::span<const uint8_t> body) override;
  // False, with writeFault_ set, when the strings' form changed since the header.
  bool SameEncoding();

  TJwwData& d_;
  ByteSink& sink_;
  std::vector<uint8_t>& window_;
  const TextFn* onText_ = nullptr;
  std::unique_ptr<ByteWriter> w_;
  std::unique_ptr<ArchiveOut> io_;
  std::unique_ptr<TListStream> list_;
  bool unicode_ = false;      // strings written in Unicode form
  TArchiveError writeFault_;  // why writing stopped inside Read
};

}  // namespace zumelto
