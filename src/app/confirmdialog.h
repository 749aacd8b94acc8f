// The confirmation shown before a conversion starts: what it will change, read from the
// selected files, with "変換" to go on and "キャンセル" to change nothing. The summary's
// warnings (its first lines, each beginning with "※") are shown in red above the rest.
// Below it, the files it reads: "プレビュー(&V)" or a double-click on one shows its
// drawing before and after, in a window of its own.
#pragma once

#include <QDialog>
#include <QPointer>
#include <filesystem>
#include <vector>

#include "app/previewpane.h"
#include "convert/settings.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace zumelto {

struct TConvertPreview;

class ConfirmConvertDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConfirmConvertDialog(const QString& summary, QWidget* parent = nullptr);

  QPushButton* convertButton() const { return convertButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // Lists the files of preview, those it would convert and then those it cannot, for
  // their previews with its rules. Without them the list and its button stay hidden.
  void setPreviewFiles(const TConvertPreview& preview);
  // Shows the preview of the list's row (the current one for -1).
  void openPreview(int row = -1);
  PreviewWindow* previewWindow() const { return previewWindow_; }

 private:
  TConvSettings rules_;
  std::vector<std::filesystem::path> files_;
  QLabel* filesLabel_;
  QListWidget* fileList_;
  QPushButton* previewButton_;
  QPointer<PreviewWindow> previewWindow_;
  QLabel* warnings_;
  QPlainTextEdit* summary_;
  QPushButton* convertButton_;
  QPushButton* cancelButton_;
};

}  // namespace zumelto
