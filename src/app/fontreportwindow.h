// "使用フォント確認": the fonts of the files it is given. Its first tab is the per-file grid
// (six columns, fitted to their contents until the user sizes one; a file that could not
// be read says so and why, FontReportFaultText); the others sum up the whole audit: each
// font over all files with the files that use it (fonts not installed here in red), the
// fonts after a conversion by the rules in force, and, with a profile, the texts that
// break its standard before and after. "HTMLで保存…" and "CSVで保存…" write the report
// zumelto-cli audit writes (AuditHtml, AuditCsv).
#pragma once

#include <QDialog>
#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "convert/audit.h"
#include "convert/auditreport.h"
#include "convert/fontreport.h"

class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;

namespace zumelto {

class AppDialogs;

class FontReportWindow : public QDialog {
  Q_OBJECT

 public:
  // Fills families with the font families installed here; false when they cannot be told.
  using FontListFn = std::function<bool(std::set<std::u16string>& families)>;

  explicit FontReportWindow(AppDialogs& dialogs, QWidget* parent = nullptr);

  // Where the installed fonts come from (tests give their own); by default the system's
  // font list (InstalledFontFamilies). It may be called on any thread.
  void setFontList(FontListFn fn) { fontList_ = std::move(fn); }
  const FontListFn& fontList() const { return fontList_; }

  // Shows audit: each of its files in the grid, named relative to base (just its name when
  // base is empty), and the summary. profile names the profile whose standard it was
  // checked against (empty: none); the save dialogs start in saveFolder.
  void showAudit(TAudit audit, const std::filesystem::path& base, const std::u16string& profile,
                 const QString& saveFolder);
  // Replaces the grid's rows by the report of these files, with no summary.
  void showReport(const std::vector<TFileFonts>& files);

  const TAudit& audit() const { return audit_; }
  // What the saved report says beside the audit: the profile, when the audit was shown,
  // the reasons in the window's words.
  TAuditReportFacts reportFacts() const;

  // Asks for a file and writes the report there (through a temporary file and a rename);
  // an error is shown. True when it was written.
  bool saveHtml();
  bool saveCsv();

  QTableWidget* grid() const { return grid_; }
  QTableWidget* fontTable() const { return fontTable_; }
  QTableWidget* fontAfterTable() const { return fontAfterTable_; }
  QTableWidget* violationTable(bool after) const { return after ? afterTable_ : beforeTable_; }
  QTabWidget* tabs() const { return tabs_; }
  QLabel* summaryLabel() const { return summary_; }
  QString statusText() const;

  // The widths kept in the settings. Widths other than the defaults are the user's and
  // are kept; with the defaults, the columns fit their contents when rows are shown.
  void setColumnWidths(const std::array<int, 6>& widths);
  // The widths to keep: the user's, or the defaults while the columns fit their contents.
  std::array<int, 6> columnWidths() const;

 protected:
  void done(int result) override;  // the grid and the summary are emptied
  void showEvent(QShowEvent* event) override;

 private:
  // The rows that say why a file could not be read as high as their wrapped text.
  void fitReasonRows();
  void fillFonts(QTableWidget* table, const std::vector<TAuditFont>& fonts);
  void fillViolations(QTableWidget* table, const std::vector<TViolation>& list);
  void clearSummary();
  bool save(bool html);
  // Never larger than the screen's free area, and inside it.
  void fitToScreen();

  AppDialogs& dialogs_;
  FontListFn fontList_;
  TAudit audit_;
  std::filesystem::path base_;
  std::u16string profile_;
  std::u16string created_;
  QString saveFolder_;

  QLabel* summary_;
  QTabWidget* tabs_;
  QWidget* filesPage_;
  QTableWidget* grid_;
  QTableWidget* fontTable_;
  QTableWidget* fontAfterTable_;
  QTableWidget* beforeTable_;
  QTableWidget* afterTable_;
  QPushButton* saveHtmlButton_;
  QPushButton* saveCsvButton_;
  QPushButton* closeButton_;
  QStatusBar* statusBar_;
  bool userWidths_ = false;
  bool fitting_ = false;
};

}  // namespace zumelto
