// Stands in for message boxes, the beep, the folder dialog and the shell open: records
// what the windows asked for and answers without blocking.
#pragma once

#include <QString>
#include <QStringList>

#include "app/appdialogs.h"

namespace zumelto::test {

class FakeDialogs : public AppDialogs {
 public:
  void Message(QWidget*, const QString& text) override { messages.push_back(text); }
  void ErrorMessage(QWidget*, const QString& text) override { errors.push_back(text); }
  void Beep() override { ++beeps; }
  QString ChooseFolder(QWidget*, const QString& title, const QString&) override {
    folderTitle = title;
    return nextFolder;
  }
  bool OpenDocument(const QString& path) override {
    opened.push_back(path);
    return true;
  }

  QStringList messages, errors, opened;
  int beeps = 0;
  QString nextFolder, folderTitle;
};

}  // namespace zumelto::test
