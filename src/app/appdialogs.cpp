// Message boxes, questions, the confirmation, beep, folder and file dialogs and shell open
// through Qt.
#include "app/appdialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/confirmdialog.h"

namespace zumelto {

void AppDialogs::Message(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok);
}

void AppDialogs::Warning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok);
}

void AppDialogs::ErrorMessage(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok);
}

void AppDialogs::About(QWidget* parent, const QString& text) {
  QMessageBox::about(parent, QStringLiteral("Zumelto について"), text);
}

bool AppDialogs::Question(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle), text,
                  QMessageBox::NoButton, parent);
  QPushButton* yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

bool AppDialogs::ConfirmConvert(QWidget* parent, const QString& summary,
                                const TConvertPreview& preview) {
  ConfirmConvertDialog dialog(summary, parent);
  dialog.setPreviewFiles(preview);
  return dialog.exec() == QDialog::Accepted;
}

void AppDialogs::Beep() { QApplication::beep(); }

QString AppDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString AppDialogs::ChooseSaveFile(QWidget* parent, const QString& title, const QString& suggested,
                                   const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

QString AppDialogs::ChooseOpenFile(QWidget* parent, const QString& title, const QString& start,
                                   const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, start, filter);
}

bool AppDialogs::OpenDocument(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace zumelto
