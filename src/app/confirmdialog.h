// The confirmation shown before a conversion starts: what it will change, read from the
// selected files, with "変換" to go on and "キャンセル" to change nothing. The summary's
// warnings (its first lines, each beginning with "※") are shown in red above the rest.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zumelto {

class ConfirmConvertDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConfirmConvertDialog(const QString& summary, QWidget* parent = nullptr);

  QPushButton* convertButton() const { return convertButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 private:
  QLabel* warnings_;
  QPlainTextEdit* summary_;
  QPushButton* convertButton_;
  QPushButton* cancelButton_;
};

}  // namespace zumelto
