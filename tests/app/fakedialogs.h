// Stands in for message boxes, questions, the confirmation, the beep, the folder and file
// dialogs and the shell open: records what the windows asked for and answers without blocking.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/appdialogs.h"
#include "convert/convertcmd.h"

namespace zumelto::test {

class FakeDialogs : public AppDialogs {
 public:
  void Message(QWidget*, const QString& text) override { messages.push_back(text); }
  void Warning(QWidget*, const QString& text) override { warnings.push_back(text); }
  void ErrorMessage(QWidget*, const QString& text) override { errors.push_back(text); }
  bool Question(QWidget*, const QString& text) override {
    questions.push_back(text);
    if (whileAsking) whileAsking();
    return answerFor ? answerFor(text) : answer;
  }
  bool ConfirmConvert(QWidget*, const QString& summary, const TConvertPreview& preview) override {
    confirmations.push_back(summary);
    confirmedFiles = preview.Sources;
    if (whileConfirming) whileConfirming();
    return convert;
  }
  void About(QWidget*, const QString& text) override { abouts.push_back(text); }
  void Beep() override { ++beeps; }
  QString ChooseFolder(QWidget*, const QString& title, const QString&) override {
    folderTitle = title;
    return nextFolder;
  }
  QString ChooseSaveFile(QWidget*, const QString& title, const QString& suggested,
                         const QString&) override {
    saveTitle = title;
    suggestedFile = suggested;
    return nextSaveFile;
  }
  QString ChooseOpenFile(QWidget*, const QString& title, const QString& start,
                         const QString&) override {
    openTitle = title;
    openStart = start;
    return nextOpenFile;
  }
  bool OpenDocument(const QString& path) override {
    opened.push_back(path);
    return openWorks;
  }

  std::vector<std::filesystem::path> confirmedFiles;  // those the last confirmation listed
  QStringList messages, warnings, errors, questions, confirmations, opened, abouts;
  int beeps = 0;
  bool answer = true;                     // the answer to every question
  bool convert = true;                    // the choice in the confirmation
  bool openWorks = true;                  // whether the desktop opens documents
  std::function<void()> whileConfirming;  // as though the confirmation were on screen
  std::function<void()> whileAsking;      // as though the question were on screen
  QString nextFolder, folderTitle;
  QString nextSaveFile, saveTitle, suggestedFile;  // the file dialog's answer, what it showed
  QString nextOpenFile, openTitle, openStart;      // the same for the file to open
  std::function<bool(const QString&)> answerFor;   // when set, the answer to each question
};

}  // namespace zumelto::test
