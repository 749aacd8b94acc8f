// Message boxes, beep, folder dialog and shell open through Qt.
#include "app/appdialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace zumelto {

void AppDialogs::Message(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok);
}

void AppDialogs::ErrorMessage(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QString::fromLatin1(kAppTitle), text, QMessageBox::Ok);
}

void AppDialogs::Beep() { QApplication::beep(); }

QString AppDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

bool AppDialogs::OpenDocument(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace zumelto
