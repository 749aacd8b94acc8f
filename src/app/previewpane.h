// The preview of one drawing or figure: the picture before and after a conversion by the
// current rules, the texts whose font changes outlined in the after view, and a line under
// it that says which fonts change. The file is read on a thread of its own; the newest file
// asked for wins. Beside the main window's file list, and in a window of its own from the
// conversion's confirmation.
#pragma once

#include <QDialog>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <memory>

#include "convert/preview.h"
#include "convert/settings.h"

class QLabel;
class QToolButton;

namespace zumelto {

class BackgroundJob;

// A display list fitted to the widget: the wheel zooms around the cursor, a drag pans and a
// double-click fits it again.
class DrawingView : public QWidget {
  Q_OBJECT

 public:
  explicit DrawingView(QWidget* parent = nullptr);

  // Shows the before or the after list of preview (nothing when null), the changed texts
  // marked in the after one, keeping the zoom (fit sets it back).
  void setPreview(std::shared_ptr<const TPreview> preview, bool after);
  // The pictures of its bound images (DecodeBoundImages), drawn in their frames.
  void setPictures(std::shared_ptr<const std::vector<QImage>> pictures);
  void fit();
  // Drawing units to the widget's pixels.
  QTransform transform() const;
  bool isFitted() const { return view_.isIdentity(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  const TDisplayList* list() const;

  std::shared_ptr<const TPreview> preview_;
  std::shared_ptr<const std::vector<QImage>> pictures_;
  bool after_ = false;
  QTransform view_;  // the zoom and pan after the fit, in pixels
  bool dragging_ = false;
  QPointF dragFrom_;
};

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent = nullptr);
  // Waits for the file being read.
  ~PreviewPane() override;

  // The rules the after view shows; the file shown is read again with them.
  void setRules(const TConvSettings& rules);
  // Shows file (a full path; empty for none). Read once the pane is visible, off the
  // window's thread; a file asked for while another is read replaces it.
  void showFile(const QString& file);
  QString file() const { return file_; }
  // Between showFile (or setRules) and the picture of that file with those rules.
  bool isLoading() const { return loading_; }
  // The file's preview as shown; null before the first one is read or without a file.
  const TPreview* preview() const { return shown_.get(); }

  bool showsAfter() const { return after_; }
  void setShowsAfter(bool after);

  DrawingView* view() const { return view_; }
  QString summary() const;

 signals:
  // The picture of file() with the current rules is shown.
  void loaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void load();
  void finishLoad(std::shared_ptr<const TPreview> preview,
                  std::shared_ptr<const std::vector<QImage>> pictures, const QString& file,
                  uint64_t rulesVersion);
  void showSummary();

  TConvSettings rules_;
  uint64_t rulesVersion_ = 0;
  QString file_;
  // What the picture shows: its file and the rules it was read with.
  QString shownFile_;
  uint64_t shownRules_ = 0;
  std::shared_ptr<const TPreview> shown_;
  bool loading_ = false;
  bool after_ = false;

  QLabel* name_;
  QToolButton* beforeButton_;
  QToolButton* afterButton_;
  DrawingView* view_;
  QLabel* summary_;
  // Last, so that its worker has stopped before the rest goes.
  std::unique_ptr<BackgroundJob> job_;
};

// The pane in a window of its own, for the files the conversion's confirmation lists.
class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  PreviewWindow(const TConvSettings& rules, QWidget* parent = nullptr);
  void showFile(const QString& file);
  PreviewPane* pane() const { return pane_; }

 private:
  PreviewPane* pane_;
};

}  // namespace zumelto
