// The main window "Zumelto Ver.…": the source folder label, the folder tree on the left,
// the command area and the file list on the right, the status bar. It owns the settings
// for the whole run and hands every decision to the conversion core. What reads or writes
// drawings runs on a worker thread while the window keeps answering: the convert command
// (its ConvertController), the font counts for the settings dialog and the font report's audit.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/windowstate.h"
#include "convert/filelist.h"
#include "convert/locations.h"
#include "convert/options.h"
#include "convert/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTimer;
class QToolButton;

namespace zumelto {

class AppDialogs;
class BackgroundJob;
class ConvertController;
class ConvertSettingsDialog;
class FileListModel;
class FolderTree;
class FontReportWindow;
class PreviewPane;
class ResultWindow;
class ThumbnailView;
struct ConvertCommandResult;
struct TConvertPreview;
struct TRestoreResult;
struct TFileFonts;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(const TAppPaths& files, AppDialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The show step: loads the settings file and the window-state file and applies them to
  // the windows, then opens the saved source folder (on the first start the desktop
  // folder, or the home folder where there is none). The first start places the window in
  // the middle of the screen, two thirds of it in size. Call once, before the window is
  // shown.
  void start();

  // The label and the list show folder, which becomes the source folder. An empty folder
  // or the folder already shown changes nothing.
  void openSourceFolder(const QString& folder);
  // Opens the folder in the tree and the list; the named files of it become the selection,
  // scrolled into view.
  void openDropped(const QString& folder, const QStringList& names);
  // Scans folder with the current file type and refills the list, in the current sort
  // order and keeping the selection of names still there.
  void showFileList(const QString& folder);

  // The commands, callable without a click.
  void onConvertClicked();
  void onSettingsClicked();
  void onFontReportClicked();
  void onFileListDoubleClicked();
  void onRefresh();
  // "元に戻す": undoes the last run into the destination, once the user has seen what it
  // does (a dry run first) and said yes; the result window shows each file's outcome.
  void onRestoreClicked();
  // "履歴を開く…": a run log, chosen in the destination, as the result window's table.
  void onOpenLogClicked();
  void openLog(const QString& file);
  // The program's name, version and purpose (F1, or "?" in the status bar).
  void showAbout();
  // Stops the work under way (Esc or "中止"): a conversion after the file under way, its
  // preview or a font count after the files being read.
  void cancelWork();

  // From the click on a command until its work on the worker has ended: a convert command
  // from its check of the destination to its last file, a font count until its window
  // opens.
  bool isBusy() const;
  ConvertController* convertController() const { return controller_.get(); }
  // For tests: runs on the worker thread before a font count or the font report's audit
  // reads a file, handed the flag that cancels it.
  void setFontCountHook(std::function<void(const std::atomic<bool>& cancel)> hook) {
    fontCountHook_ = std::move(hook);
  }
  QString sourceFolder() const { return sourceFolder_; }
  QString statusText() const;
  TSettingsFile& settings() { return settings_; }
  FileListModel* listModel() const { return fileModel_; }
  FolderTree* folderTree() const { return folderTree_; }
  FontReportWindow* reportWindow() const { return reportWindow_; }
  ResultWindow* resultWindow() const { return resultWindow_; }
  // Whether the list's columns have the user's widths; until then they fit their contents,
  // and the name column takes the width the others leave.
  bool columnsSized() const { return columnsSized_; }
  ConvertSettingsDialog* settingsDialog() const { return settingsDialog_; }
  // The file list as a grid of thumbnails ("縮小版") instead of its details ("詳細"); the
  // choice is kept in the window-state file.
  void setThumbnailsShown(bool shown);
  bool thumbnailsShown() const;
  ThumbnailView* thumbnailView() const { return thumbnailView_; }
  // The preview beside the list (F3 or "プレビュー" in the status bar shows and hides it):
  // the list's current file with the current rules.
  PreviewPane* previewPane() const { return previewPane_; }
  void setPreviewShown(bool shown);
  // The names of the selected rows, in list order.
  std::vector<std::u16string> selectedNames() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildControls();
  void buildCommandArea(QWidget* panel);
  void buildStatusBar();
  void setTabOrders();
  void connectSignals();

  void setStatus(const QString& text);
  // A new action begins: the message of the last one goes, and the list's count is shown.
  void clearStatus();
  void updateSelectionText();
  void applyLayout(bool firstStart);
  // Two thirds of the screen, at least minWidth wide, in its middle.
  void placeForFirstStart(int minWidth);
  void gatherLayout();
  bool saveSettings();
  void saveWindowState();
  // The columns as wide as their contents, and the name column as wide as the list leaves,
  // until the user sizes a column; the name and the memo give way where the list is narrow.
  void fitColumns();
  void stretchNameColumn();
  void showSortIndicator();
  void selectNames(const QStringList& names);
  // "失敗したファイルを選択" of the result window: the files of sources that can be converted
  // again become the list's selection, in their folder.
  void reselect(const QStringList& sources);
  // The destination as typed or pasted: without spaces or quotes around it.
  QString destination() const;
  void browseForFolder();
  void onFolderTimer();
  void pauseFolderTimer();
  void resumeFolderTimer();
  QString firstStartFolder() const;
  // The file the preview shows: the list's current row, else the one selected last.
  void previewFile(const QModelIndex& row);
  void applyPreviewWidth();

  void onPreviewFinished(const TConvertPreview& preview, bool cancelled);
  void startConversion();
  void onFileStarted(size_t index, size_t total, const QString& name);
  void onFileDone(size_t done, size_t total);
  void onRunFinished(const ConvertCommandResult& result);
  void onRestoreFinished(const TRestoreResult& result, bool dryRun,
                         const std::filesystem::path& log);
  // The status and message at the end of a run: the failures, or, when the program is
  // about to end, what the run wrote and what not.
  void showRunEnd(const ConvertCommandResult& result);
  // Closing during a run: asks whether to stop it, with no new file started meanwhile.
  // True when the window may close at once (the run ended while the question was open).
  bool askToStopRun();
  // The name of the profile in use (its file's when it has none); empty: none.
  std::u16string profileInUseName() const;
  // Counts the fonts of names in the source folder on the worker, then, unless cancelled,
  // calls show with the counts; the folder timer resumes after.
  void countFonts(std::vector<std::u16string> names,
                  std::function<void(const std::vector<TFileFonts>& files)> show);
  // While work runs on a worker: the commands are off, "中止" takes the exit button's
  // place and Esc cancels; with busyCursor the pointer tells that the program works.
  // endWork puts the focus back where it was.
  void beginWork(bool busyCursor);
  void endWork();
  void setCommandsEnabled(bool enabled);
  // A close asked for while a worker ran happens once it has stopped: true when it did.
  bool closeIfAsked();

  TAppPaths files_;
  TProgramOptions options_;  // read with the settings, never written
  AppDialogs& dialogs_;
  TSettingsFile settings_;
  QString sourceFolder_;
  bool started_ = false;
  bool closed_ = false;
  bool shownOnce_ = false;
  WindowState windowState_;
  bool columnsSized_ = false;
  bool fittingColumns_ = false;
  std::array<int, kFileListColumns> fittedWidths_{};
  QString listingStatus_;  // the status text of the last listing

  bool keepSettingsFile_ = false;  // the settings file is not written: it stays as found
  QString startMessage_;           // what was wrong with the settings file, not yet shown
  bool closeWhenIdle_ = false;
  bool asking_ = false;        // whether to stop the run and close
  QString statusAfterAsking_;  // the progress to show once it is answered
  std::unique_ptr<ConvertCommandResult> endedWhileAsking_;
  bool busyCursor_ = false;
  QPointer<QWidget> focusBeforeWork_;
  std::function<void(const std::atomic<bool>&)> fontCountHook_;

  QLabel* sourceLabel_;
  QSplitter* splitter_;
  FolderTree* folderTree_;
  QWidget* commandArea_;
  QComboBox* fileTypeBox_;
  QPushButton* destButton_;
  QLineEdit* destEdit_;
  QPushButton* settingsButton_;
  QPushButton* reportButton_;
  QPushButton* convertButton_;
  QCheckBox* wholeTreeCheck_;
  QPushButton* openLogButton_;
  QPushButton* restoreButton_;
  QPushButton* exitButton_;
  QPushButton* cancelButton_;
  QTableView* fileList_;
  ThumbnailView* thumbnailView_;
  QStackedWidget* listViews_;  // the details and the thumbnails, one shown
  QToolButton* detailsButton_;
  QToolButton* thumbnailsButton_;
  FileListModel* fileModel_;
  QSplitter* listSplitter_;  // the list and the preview beside it
  PreviewPane* previewPane_;
  QToolButton* previewButton_;
  int previewWidth_ = 0;  // the pane's width when last shown; 0: not known
  QLabel* statusLabel_;
  QLabel* selectionLabel_;
  QProgressBar* progressBar_;
  QTimer* folderTimer_;
  QShortcut* cancelShortcut_;
  FontReportWindow* reportWindow_;
  ConvertSettingsDialog* settingsDialog_;
  ResultWindow* resultWindow_;
  // Last, so that their workers have stopped before anything else of the window goes.
  std::unique_ptr<ConvertController> controller_;
  std::unique_ptr<BackgroundJob> fontJob_;
};

}  // namespace zumelto
