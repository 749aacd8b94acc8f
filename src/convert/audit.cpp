// The audit of an archive: each file read on its own worker, the results put together in
// file order.
#include "convert/audit.h"

#include <algorithm>
#include <numeric>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "archive/jwdata.h"
#include "convert/convertfile.h"
#include "convert/fontreport.h"
#include "convert/fontsubst.h"
#include "util/fileutil.h"
#include "util/strutil.h"

namespace zumelto {

namespace fs = std::filesystem;

namespace {

// What one file gave, before it is put with the others.
struct FileAudit {
  TFileFonts Fonts;
  std::vector<TFontCount> FontsAfter;
  // File is still 0 in these; RunAudit puts in the index when it merges the files.
  std::vector<TViolation> Before, After;
};

class Checker {
 public:
  Checker(const TStandard& standard, std::vector<TViolation>& out)
      : standard_(standard), out_(out) {}

  // Every text of d in the order the font report counts them.
  void Drawing(const JwEntities& d) {
    // A dimension is checked through the text it carries. Texts outside blocks get an empty block
    // name.
    for (const auto& e : d.EntMoji) Text(kCountMoji, {}, e);
    for (const auto& e : d.EntSunpo) Text(kCountSunpo, {}, e.Moji);
    for (const auto& def : d.EntBlockDef) {
      for (const auto& e : def.mMoji) Text(kCountBlockMoji, def.strName, e);
      for (const auto& e : def.mSunpo) Text(kCountBlockSunpo, def.strName, e.Moji);
    }
  }

 private:
  void Text(int place, const std::u16string& block, const TEntJwwMoji& m) {
    const bool fontBad = !StandardAllowsFont(standard_, m.strFontName);
    const char32_t forbidden = standard_.FirstForbidden(m.str);
    // A text that breaks both rules gives one violation holding both reasons, so the number of
    // violations is the number of offending texts. Only the first forbidden character is kept.
    if (!fontBad && forbidden == 0) return;
    out_.push_back({0, place, block, m.str, m.strFontName, fontBad, forbidden});
  }

  const TStandard& standard_;
  std::vector<TViolation>& out_;
};

FileAudit AuditOne(const fs::path& file, const TAuditOptions& o) {
  FileAudit a;
  a.Fonts = CountFontsFile(file, [&](JwEntities& d) {
    // Has to come before the visitor below, which writes the new fonts into d; afterwards the
    // fonts as they were in the file are gone.
    if (o.Standard) Checker(*o.Standard, a.Before).Drawing(d);
    if (!o.Rules) return;
    // The fonts the conversion would write: the lists are read only for this audit, so
    // the decisions go into them.
    TTextVisitor(*o.Rules, nullptr).Drawing(d);
    CountFonts(d, a.FontsAfter);
    if (o.Standard) Checker(*o.Standard, a.After).Drawing(d);
  });
  return a;
}

// Adds a file's counts to the whole set's fonts.
class FontMerger {
 public:
  explicit FontMerger(std::vector<TAuditFont>& fonts) : fonts_(fonts) {}
  // Returns the file's texts.
  int64_t Add(size_t file, const std::vector<TFontCount>& counts) {
    int64_t texts = 0;
    for (const TFontCount& c : counts) {
      // try_emplace stores the offered index only for a new name: the third different font gets 2,
      // and a known font gives back its old place. Indices are kept rather than pointers because
      // fonts_ moves its elements as it grows.
      auto [it, added] = index_.try_emplace(c.Font, fonts_.size());
      if (added) fonts_.push_back({c.Font, {}, {}, false});
      TAuditFont& font = fonts_[it->second];
      for (size_t k = 0; k < 4; ++k) {
        font.Counts[k] += c.Counts[k];
        texts += c.Counts[k];
      }
      // Ascending because RunAudit adds the files in order.
      font.Files.push_back(file);
    }
    return texts;
  }
  void Finish(const std::optional<std::set<std::u16string>>& installed) {
    // Without a list of families, Missing stays false for each font.
    if (installed)
      for (TAuditFont& f : fonts_) f.Missing = !FontInstalled(*installed, f.Font);
    // Stable, so fonts with equally many texts stay in the order first met. Sorting makes the
    // places in index_ stale, so Add must not be called after Finish.
    std::stable_sort(fonts_.begin(), fonts_.end(), [](const TAuditFont& a, const TAuditFont& b) {
      return a.Texts() > b.Texts();
    });
  }

 private:
  std::vector<TAuditFont>& fonts_;
  std::unordered_map<std::u16string, size_t> index_;
};

bool EqualAsciiFold(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    // Folds A to Z only; other letters, full-width ones among them, must match exactly.
    if (x >= u'A' && x <= u'Z') x = char16_t(x - u'A' + u'a');
    if (y >= u'A' && y <= u'Z') y = char16_t(y - u'A' + u'a');
    if (x != y) return false;
  }
  return true;
}

void ListFolder(const fs::path& folder, bool recursive, std::vector<TAuditFile>& out) {
  std::vector<fs::path> files, folders;
  std::error_code ec;
  // If the folder cannot be opened, ec is set, the loop does not run and the folder itself becomes
  // a failed entry below.
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Separate from ec, so trouble with a single entry only leaves that entry out and does not end
    // the listing.
    std::error_code ec2;
    if (IsConvertibleName(FromPath(it->path().filename())) && it->is_regular_file(ec2))
      files.push_back(it->path());
    else if (recursive && !it->is_symlink(ec2) && it->is_directory(ec2))
      folders.push_back(it->path());
  }
  if (ec) {  // what was listed before the failure still counts
    TAuditFile& f = out.emplace_back();
    f.Path = folder;
    f.Result = {TReason::Unreadable, ec};
  }
  // The file system gives entries in no fixed order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (fs::path& f : files) out.push_back({std::move(f), {}, 0, {}});
  // Reached after the folder's own files are in out, so these come before the files of its
  // subfolders, each of which is walked to its end in turn.
  for (const fs::path& sub : folders) ListFolder(sub, recursive, out);
}

}  // namespace

int64_t TAudit::Texts() const {
  int64_t n = 0;
  // Includes the texts counted in damaged files before the damage.
  for (const TAuditFile& f : Files) n += f.Texts;
  return n;
}

size_t TAudit::FailedFiles() const {
  // Counts every entry with a reason: besides damaged files also names that are no drawing's,
  // folders that could not be listed, and interrupted files.
  return size_t(std::count_if(Files.begin(), Files.end(),
                              [](const TAuditFile& f) { return !f.Result.Ok(); }));
}

size_t TAudit::MissingFonts() const {
  return size_t(
      std::count_if(Fonts.begin(), Fonts.end(), [](const TAuditFont& f) { return f.Missing; }));
}

bool StandardAllowsFont(const TStandard& standard, std::u16string_view font) {
  if (standard.AllowsFont(font)) return true;
  // Only an "@" name can still be allowed. The vertical table is tried first, as a family's
  // vertical form may be named differently from "@" plus its name; the plain name after "@" is the
  // last try.
  if (font.empty() || font.front() != u'@') return false;
  for (const auto& [family, vertical] : standard.Vertical)
    if (vertical == font && standard.AllowsFont(family)) return true;
  return standard.AllowsFont(font.substr(1));
}

bool FontInstalled(const std::set<std::u16string>& families, std::u16string_view font) {
  if (font.empty()) return true;
  // The exact lookups come first, as they are quick in a set; only a name they miss costs the walk
  // through all families below.
  if (families.count(std::u16string(font))) return true;
  if (font.front() == u'@' && font.size() > 1 && families.count(std::u16string(font.substr(1))))
    return true;
  const std::u16string_view bare = font.front() == u'@' ? font.substr(1) : font;
  return std::any_of(families.begin(), families.end(), [&](const std::u16string& f) {
    return EqualAsciiFold(f, font) || EqualAsciiFold(f, bare);
  });
}

std::vector<TAuditFile> AuditFileList(const std::vector<fs::path>& paths, bool recursive) {
  std::vector<TAuditFile> out;
  for (const fs::path& p : paths) {
    std::error_code ec;
    // Looks at the link itself, so a link with a lost goal is not reported as NotFound but fails
    // one of the later tests. Paths given twice are kept twice and counted twice.
    const fs::file_status link = fs::symlink_status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      out.push_back({p, {TReason::Unreadable, ec}, 0, {}});
    } else if (!fs::exists(link)) {
      out.push_back({p, {TReason::NotFound}, 0, {}});
    } else if (fs::is_directory(fs::status(p, ec))) {
      // A link to a folder is followed when it is given directly, unlike links met inside a
      // folder.
      ListFolder(p, recursive, out);
    } else if (!IsConvertibleName(FromPath(p.filename()))) {
      out.push_back({p, {TReason::NotConvertible}, 0, {}});
    } else if (!fs::is_regular_file(fs::status(p, ec))) {
      out.push_back({p, {TReason::NotRegularFile}, 0, {}});
    } else {
      out.push_back({p, {}, 0, {}});
    }
  }
  return out;
}

TAudit RunAudit(const std::vector<fs::path>& paths, const TAuditOptions& options) {
  TAudit audit;
  audit.Files = AuditFileList(paths, options.Recursive);
  audit.Checked = options.Standard.has_value();
  audit.Converted = options.Rules.has_value();
  audit.CheckedAfter = audit.Checked && audit.Converted;
  audit.InstalledKnown = options.Installed.has_value();

  // Each worker takes the next file; each file's result has its own place.
  std::vector<FileAudit> read(audit.Files.size());
  // char and not bool: vector<bool> packs its elements into shared words, and workers marking
  // neighbouring files would then race.
  std::vector<char> started(audit.Files.size(), 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic increment hands each index to exactly one worker.
    for (size_t i; (i = next++) < audit.Files.size();) {
      if (!audit.Files[i].Result.Ok()) continue;
      // After a stop, the workers run through the remaining indices without reading, which leaves
      // started at 0; a file already being read is finished.
      if (options.Cancel && options.Cancel->load()) continue;
      started[i] = 1;
      // An exception leaving a thread's function would end the whole program, so running out of
      // memory becomes the result of this one file.
      try {
        read[i] = AuditOne(audit.Files[i].Path, options);
      } catch (const std::bad_alloc&) {
        read[i] = {};
        read[i].Fonts.Result = {TReason::OutOfMemory};
      }
    }
  };
  // At least one and no more than there are files: 8 asked for 3 files gives 3. The calling thread
  // is one of them, so the loop below starts at 1.
  const size_t workers = std::max<size_t>(1, std::min(options.Workers, audit.Files.size()));
  std::vector<std::thread> threads;
  for (size_t w = 1; w < workers; ++w) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers than asked; the others share the files
    }
  }
  work();
  // Joining before the merge makes all writes to read and started visible here, so no lock is
  // needed.
  for (auto& t : threads) t.join();

  FontMerger fonts(audit.Fonts), after(audit.FontsAfter);
  // Merged by one thread in file order, so the outcome does not depend on which worker finished
  // first.
  for (size_t i = 0; i < audit.Files.size(); ++i) {
    TAuditFile& file = audit.Files[i];
    if (!file.Result.Ok()) continue;
    if (!started[i]) {
      file.Result = {TReason::Interrupted};
      continue;
    }
    FileAudit& a = read[i];
    file.Result = std::move(a.Fonts.Result);
    // Add must read the counts before the next line moves them away.
    file.Texts = fonts.Add(i, a.Fonts.Fonts);
    file.Fonts = std::move(a.Fonts.Fonts);
    after.Add(i, a.FontsAfter);
    for (TViolation& v : a.Before) v.File = i;
    for (TViolation& v : a.After) v.File = i;
    audit.Before.insert(audit.Before.end(), std::make_move_iterator(a.Before.begin()),
                        std::make_move_iterator(a.Before.end()));
    audit.After.insert(audit.After.end(), std::make_move_iterator(a.After.begin()),
                       std::make_move_iterator(a.After.end()));
    // Frees this file's data at once, so that large audits do not hold everything twice until the
    // end.
    a = {};
  }
  fonts.Finish(options.Installed);
  after.Finish(options.Installed);
  return audit;
}

}  // namespace zumelto
