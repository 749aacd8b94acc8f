// "変換設定": edits the conversion rules. Showing it loads the rules into its controls;
// only OK writes the controls back, Cancel and the close box drop every edit. The grid of
// each mode takes input only while its mode is chosen. Made larger, the pair list and the
// grids take the room.
#pragma once

#include <QDialog>
#include <QRect>
#include <QStringList>
#include <optional>
#include <vector>

#include "convert/profile.h"
#include "convert/rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace zumelto {

class AppDialogs;

class ConvertSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ConvertSettingsDialog(AppDialogs& dialogs, QWidget* parent = nullptr);

  // Loads target into the controls; OK later stores the controls into target, which must
  // outlive the showing.
  void load(TConvSettings& target);
  // load, then the dialog modally. True when closed with OK.
  bool execute(TConvSettings& target);
  // True after OK, false while showing and after Cancel.
  bool confirmed() const { return confirmed_; }

  // The version the files are written in (0: the version each was read in), offered as
  // WriteVersionChoices; a window-only choice, kept by the window. Set before the dialog
  // shows; OK keeps the one chosen.
  void setWriteVersion(int version) { writeVersion_ = version; }
  int writeVersion() const { return writeVersion_; }
  QComboBox* writeVersionBox() const { return writeVersionBox_; }

  // The profile the rules come from (none: the settings file's own) and its file, kept by
  // the window. "読み込み…" fills the controls from a profile, a settings file or a
  // mapping list and "保存…" writes the rules shown as a profile; the rules in force change
  // only with OK, as for every other edit, and only OK keeps the profile named.
  void setProfile(const std::optional<TProfile>& profile, const QString& path);
  const std::optional<TProfile>& profile() const { return profile_; }
  QString profilePath() const { return profilePath_; }
  QLabel* profileLabel() const { return profileLabel_; }

  // Fonts met in the drawings at hand, offered first in the font boxes.
  void setDrawingFonts(const QStringList& fonts) { drawingFonts_ = fonts; }

  // The font boxes' items: the fonts of the drawings, then the standard fonts of Japanese
  // Windows, then the Japanese fonts installed here; each name once.
  QStringList offeredFonts() const;
  // The font names of Japanese Windows that drawings are made and opened with.
  static QStringList standardFontNames();
  // The Japanese font families installed here: scalable ones only, none starting with "@"
  // or "$", sorted.
  static QStringList installedJapaneseFonts();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildControls();
  // Notes where each control sits in the design size, and how it follows a larger dialog.
  void anchorControls();
  void setTabOrders();
  void connectSignals();

  void onAddPairClicked();
  void onDeletePairClicked();
  void onMovePairClicked(int step);
  void onOkClicked();
  void onRegisterClicked();
  void onLoadProfileClicked();
  void onSaveProfileClicked();
  // The controls from rules and a version, and back.
  void fillControls(const TConvSettings& rules, int version);
  TConvSettings shownRules() const;
  int shownVersion() const;
  void updateProfileLabel();
  // The controls of one rule mode: its radio button, and for a mode with a table of
  // fonts the grid that shows it (the pairs have the list and the boxes above instead).
  struct ModePage {
    TRuleMode mode;
    QRadioButton* radio;
    QTableWidget* grid;  // nullptr for the pairs
  };
  const ModePage& page(TRuleMode mode) const;
  const ModePage* checkedPage() const;  // nullptr when no radio button is checked

  void onPairChosen();
  void onGridCellSelected(const ModePage& p, int row);
  void updateMoveButtons();
  // Only the grid of the mode chosen takes input, and the font box that registers into it.
  void updateModeControls();

  AppDialogs& dialogs_;
  TConvSettings* target_ = nullptr;
  bool loading_ = false;
  bool confirmed_ = false;
  QStringList drawingFonts_;

  QRadioButton* pairModeRadio_;
  QRadioButton* groupModeRadio_;
  QRadioButton* layerModeRadio_;
  QRadioButton* colourModeRadio_;
  QComboBox* otherFontBox_;
  QComboBox* sourceFontBox_;
  QComboBox* destFontBox_;
  QComboBox* gridFontBox_;
  QLabel* gridFontLabel_;
  QListWidget* pairList_;
  QPushButton* addPairButton_;
  QPushButton* deletePairButton_;
  QPushButton* moveUpButton_;
  QPushButton* moveDownButton_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  QPushButton* registerButton_;
  QTableWidget* groupGrid_;
  QTableWidget* layerGrid_;
  QTableWidget* colourGrid_;
  QCheckBox* dimensionsCheck_;
  QCheckBox* blocksCheck_;
  QComboBox* writeVersionBox_;
  int writeVersion_ = 0;
  QLabel* profileLabel_;
  QPushButton* loadProfileButton_;
  QPushButton* saveProfileButton_;
  std::optional<TProfile> profile_, shownProfile_;  // kept; and while showing
  QString profilePath_, shownProfilePath_;
  std::vector<ModePage> pages_;  // one for each row of kRuleModes
  struct Anchor {
    QWidget* widget;
    QRect design;
    int moveThirds, growThirds;
    bool down, taller;
  };
  std::vector<Anchor> anchors_;
};

}  // namespace zumelto
