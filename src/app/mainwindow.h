// TForm1, the main window "Zumelto Ver.1.10": the source folder label, the folder tree on
// the left, the command area and the file list on the right, the status bar. It owns the
// settings for the whole run and hands every decision to the conversion core.
#pragma once

#include <QMainWindow>
#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/locations.h"
#include "convert/settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;

namespace zumelto {

class AppDialogs;
class FileListModel;
class TForm2;
class TForm3;
class TplExplorerFolderTree;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  TForm1(const TAppPaths& files, AppDialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  // The show step: creates the work folder, loads the settings file and applies it to the
  // windows, selects the saved source folder in the tree and fills the list. Call once,
  // before the window is shown.
  void Start();

  // What a click on another folder in the tree leads to: the label and the list show
  // folder, which becomes the source folder. An empty folder or the folder already shown
  // changes nothing.
  void OpenSourceFolder(const QString& folder);

  // Scans folder with the current file type and refills the list.
  void ShowFileList(const QString& folder);

  // The commands of the buttons, callable without a click.
  void ButtonTClick();  // convert
  void Button2Click();  // settings dialog
  void Button3Click();  // font report
  void ListView1DblClick();

  QString PreFolder() const { return preFolder; }
  QString StatusText() const;
  TSettingsFile& Settings() { return settings_; }
  FileListModel* ListModel() const { return model_; }
  TplExplorerFolderTree* FolderTree() const { return plExplorerFolderTree1; }
  TForm2* ReportWindow() const { return form2_; }
  TForm3* SettingsDialog() const { return form3_; }
  // The names of the selected rows, in list order.
  std::vector<std::u16string> SelectedNames() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // This copy's own work folder inside the shared one.
  std::filesystem::path InstanceWorkFolder() const;
  void SetStatus(const QString& text);
  void ApplyLayout();
  void GatherLayout();
  void BrowseForFolder();
  void Timer1Timer();

  friend class ConvertUiImpl;

  TAppPaths files_;
  AppDialogs& dialogs_;
  TSettingsFile settings_;
  QString preFolder;
  bool started_ = false;
  bool closed_ = false;
  bool shownOnce_ = false;

  QLabel* Label1;
  QSplitter* Splitter1;
  TplExplorerFolderTree* plExplorerFolderTree1;
  QComboBox* ComboBox1;
  QPushButton* Button1;
  QLineEdit* Edit1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* ButtonT;
  QPushButton* ButtonX;
  QTableView* ListView1;
  FileListModel* model_;
  QLabel* StatusText_;
  QProgressBar* ProgressBar1;
  QTimer* Timer1;
  TForm2* form2_;
  TForm3* form3_;
};

}  // namespace zumelto
