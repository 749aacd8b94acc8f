// The main window "Zumelto Ver.…": the source folder label, the folder tree on the left,
// the command area and the file list on the right, the status bar. It owns the settings
// for the whole run and hands every decision to the conversion core; a conversion runs on
// a worker thread while the window shows its progress.
#pragma once

#include <QMainWindow>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/locations.h"
#include "convert/options.h"
#include "convert/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QTableView;
class QTimer;

namespace zumelto {

class AppDialogs;
class ConvertSettingsDialog;
class FileListModel;
class FolderTree;
class FontReportWindow;
class TConvertCommand;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(const TAppPaths& files, AppDialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The show step: loads the settings file and applies it to the
  // windows, then opens the saved source folder (on the first start the desktop folder,
  // or the home folder where there is none). Call once, before the window is shown.
  void start();

  // The label and the list show folder, which becomes the source folder. An empty folder
  // or the folder already shown changes nothing.
  void openSourceFolder(const QString& folder);
  // Opens the folder in the tree and the list; the named files of it become the selection.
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
  // The program's name, version and purpose (F1, or "?" in the status bar).
  void showAbout();
  // Stops a running conversion after the file under way.
  void cancelConversion();

  bool isConverting() const { return worker_.joinable(); }
  // For tests: runs on the worker thread as each file starts (1-based index), after the
  // window has been told of it.
  void setWorkerHook(std::function<void(size_t index)> hook) { workerHook_ = std::move(hook); }
  QString sourceFolder() const { return sourceFolder_; }
  QString statusText() const;
  TSettingsFile& settings() { return settings_; }
  FileListModel* listModel() const { return fileModel_; }
  FolderTree* folderTree() const { return folderTree_; }
  FontReportWindow* reportWindow() const { return reportWindow_; }
  ConvertSettingsDialog* settingsDialog() const { return settingsDialog_; }
  // The names of the selected rows, in list order.
  std::vector<std::u16string> selectedNames() const;

 signals:
  // A conversion started on the worker thread has finished and its results are shown.
  void conversionFinished();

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
  void updateSelectionText();
  void applyLayout();
  void gatherLayout();
  bool saveSettings();
  void browseForFolder();
  void onFolderTimer();
  void pauseFolderTimer();
  void resumeFolderTimer();
  QString firstStartFolder() const;
  QStringList drawingFontsOfSelection() const;

  void startConversion();
  void onFileStarted(size_t index, size_t total, const QString& name);
  void onFileDone(size_t done, size_t total);
  void finishConversion();
  void setCommandsEnabled(bool enabled);

  TAppPaths files_;
  TProgramOptions options_;  // read with the settings, never written
  AppDialogs& dialogs_;
  TSettingsFile settings_;
  QString sourceFolder_;
  bool started_ = false;
  bool closed_ = false;
  bool shownOnce_ = false;

  std::unique_ptr<TConvertCommand> command_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  bool closeAfterRun_ = false;
  std::function<void(size_t)> workerHook_;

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
  QPushButton* exitButton_;
  QPushButton* cancelButton_;
  QTableView* fileList_;
  FileListModel* fileModel_;
  QLabel* statusLabel_;
  QLabel* selectionLabel_;
  QProgressBar* progressBar_;
  QTimer* folderTimer_;
  QShortcut* cancelShortcut_;
  FontReportWindow* reportWindow_;
  ConvertSettingsDialog* settingsDialog_;
};

}  // namespace zumelto
