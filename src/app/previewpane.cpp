// The preview pane, its view and its window.
#include "app/previewpane.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "app/backgroundjob.h"
#include "app/drawingpainter.h"
#include "app/qtstr.h"
#include "app/wording.h"

namespace zumelto {

namespace {

// How far the view zooms in and out of the fitted picture.
constexpr double kMinZoom = 1.0 / 16, kMaxZoom = 10000;
// A wheel's notch (120) zooms by this factor.
constexpr double kNotchZoom = 1.25;

}  // namespace

DrawingView::DrawingView(QWidget* parent) : QWidget(parent) {
  setObjectName("PreviewView");
  setMinimumSize(120, 90);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setToolTip(Q(kPreviewViewTip));
  setCursor(Qt::OpenHandCursor);
  setFocusPolicy(Qt::ClickFocus);
}

// Takes shared ownership, so the raw pointer that paintEvent hands to the painter stays valid
// while it draws. Null is allowed and leaves the pictures out of the paint options.
void DrawingView::setPictures(std::shared_ptr<const std::vector<QImage>> pictures) {
  pictures_ = std::move(pictures);
  update();
}

void DrawingView::setPreview(std::shared_ptr<const TPreview> preview, bool after) {
  preview_ = std::move(preview);
  after_ = after;
  update();
}

void DrawingView::fit() {
  view_.reset();
  update();
}

// Picks what is drawn: null when there is no preview or its read failed, otherwise a list inside
// preview_. The pointer holds only until the next setPreview, so callers fetch it anew and don't
// keep it.
const TDisplayList* DrawingView::list() const {
  if (!preview_ || !preview_->Ok()) return nullptr;
  // A preview read without rules has no after list: it shows as it is.
  if (after_ && preview_->After.Elements() + preview_->After.Pens.size() > 0)
    return &preview_->After;
  return &preview_->Before;
}

// The fit is applied first and view_ after it, so view_ works in widget pixels. An untouched view_
// gives the fitted picture, and a resize changes the fit but keeps the user's zoom and pan.
QTransform DrawingView::transform() const {
  const TDisplayList* l = list();
  return FitTransform(l ? l->Extents : TExtents{}, QRectF(rect()), 8) * view_;
}

void DrawingView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TDisplayList* l = list();
  if (!l) {
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    return;
  }
  TPaintOptions opt;
  // The marks go with the texts by index, so they are passed only when the after list itself is
  // drawn and has one flag for each text. When list() fell back to the before list, nothing is
  // marked.
  if (after_ && l == &preview_->After && preview_->Changed.size() == l->Texts.size())
    opt.Marked = &preview_->Changed;
  if (pictures_) opt.Pictures = pictures_.get();
  PaintDisplayList(painter, *l, transform(), opt);
}

void DrawingView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0 || !list()) return;
  // A uniform scale by s has the determinant s², so the root gives the zoom so far, whatever the
  // panning.
  const double zoom = std::sqrt(std::abs(view_.determinant()));
  // The limits apply to the total zoom and are therefore divided by the present one: at zoom 9000
  // a notch forward gives 10000 / 9000, about 1.11, instead of 1.25.
  const double factor = std::clamp(std::pow(kNotchZoom, notches), kMinZoom / zoom, kMaxZoom / zoom);
  // The point under the cursor stays where it is.
  const QPointF at = event->position();
  // Moves the cursor's point to the origin, scales there and moves it back. Appended after view_,
  // these steps are in widget pixels, the units of the event position.
  view_ = view_ * QTransform::fromTranslate(-at.x(), -at.y()) *
          QTransform::fromScale(factor, factor) * QTransform::fromTranslate(at.x(), at.y());
  update();
  event->accept();
}

void DrawingView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragging_ = true;
  dragFrom_ = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void DrawingView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const QPointF delta = event->position() - dragFrom_;
  // Each move adds only the step since the last one, so the start point has to follow the cursor;
  // otherwise earlier steps would be added again.
  dragFrom_ = event->position();
  view_ = view_ * QTransform::fromTranslate(delta.x(), delta.y());
  update();
}

void DrawingView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
}

void DrawingView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) fit();
}

PreviewPane::PreviewPane(QWidget* parent)
    : QWidget(parent), job_(std::make_unique<BackgroundJob>()) {
  setObjectName("PreviewPane");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 2, 2, 2);
  column->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->setSpacing(2);
  name_ = new QLabel(this);
  name_->setObjectName("PreviewName");
  // An ignored width keeps a long file name from forcing the pane wider; the tooltip has the full
  // path.
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(name_, 1);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  beforeButton_ = new QToolButton(this);
  beforeButton_->setObjectName("BeforeButton");
  beforeButton_->setText(Q(kPreviewBefore));
  afterButton_ = new QToolButton(this);
  afterButton_->setObjectName("AfterButton");
  afterButton_->setText(Q(kPreviewAfter));
  afterButton_->setToolTip(Q(kPreviewAfterTip));
  for (QToolButton* b : {beforeButton_, afterButton_}) {
    b->setCheckable(true);
    b->setAutoRaise(true);
    group->addButton(b);
    top->addWidget(b);
  }
  beforeButton_->setChecked(true);
  column->addLayout(top);
  view_ = new DrawingView(this);
  column->addWidget(view_, 1);
  summary_ = new QLabel(this);
  summary_->setObjectName("PreviewSummary");
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(summary_);
  // Connected after the first button is checked, so building the pane doesn't call setShowsAfter.
  // One connection is enough: in the exclusive group, checking the other button toggles this one
  // off.
  connect(afterButton_, &QToolButton::toggled, this, [this](bool on) { setShowsAfter(on); });
  showSummary();
}

// Defined here, where BackgroundJob is a complete type, which the smart pointer needs to delete
// it.
PreviewPane::~PreviewPane() = default;

void PreviewPane::setRules(const TConvSettings& rules) {
  rules_ = rules;
  // The new number makes both the shown preview and a read under way out of date, without
  // comparing any rules.
  ++rulesVersion_;
  if (!file_.isEmpty()) loading_ = true;
  load();
}

void PreviewPane::showFile(const QString& file) {
  if (file == file_) return;
  file_ = file;
  const QFileInfo info(file);
  name_->setText(info.fileName());
  name_->setToolTip(file);
  loading_ = !file.isEmpty();
  load();
  showSummary();
}

void PreviewPane::setShowsAfter(bool after) {
  after_ = after;
  // Checking a button calls this method again through the toggled signal; by then the button
  // agrees with after, so it goes no deeper. An exclusive group won't uncheck its checked button
  // directly, hence the partner is checked instead.
  if (afterButton_->isChecked() != after) (after ? afterButton_ : beforeButton_)->setChecked(true);
  view_->setPreview(shown_, after_);
}

QString PreviewPane::summary() const { return summary_->text(); }

void PreviewPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void PreviewPane::load() {
  // A hidden pane reads nothing: it catches up once shown.
  if (!isVisible()) return;
  if (file_.isEmpty()) {
    loading_ = false;
    shown_.reset();
    shownFile_.clear();
    view_->setPreview(nullptr, after_);
    showSummary();
    emit loaded();
    return;
  }
  // Reached, for example, when the user goes from A to B and back to A before B is read: A is
  // still shown, so only the loading state ends. A failed read counts as shown too and isn't
  // repeated until the file or the rules change.
  if (shown_ && shownFile_ == file_ && shownRules_ == rulesVersion_) {
    loading_ = false;
    showSummary();
    return;
  }
  loading_ = true;
  // The file under way is read to its end (a load cannot be stopped part way); what
  // follows it reads the newest file.
  if (job_->isRunning()) return;
  auto result = std::make_shared<TPreview>();
  auto pictures = std::make_shared<std::vector<QImage>>();
  const QString file = file_;
  const uint64_t version = rulesVersion_;
  // The worker gets its own copies of the path and the rules, so showFile and setRules may change
  // the members meanwhile. The file and version captured for the second function tell finishLoad
  // what was read.
  job_->start(
      [result, pictures, path = PathOf(file), rules = rules_](const std::atomic<bool>&) {
        TPreviewOptions opt;
        opt.Rules = &rules;
        opt.ImageBytes = true;
        *result = PreviewFile(path, opt);
        *pictures = DecodeBoundImages(result->Images);
        result->Images.clear();  // the bytes, once they are pictures
      },
      [this, result, pictures, file, version](bool) {
        finishLoad(result, pictures, file, version);
      });
}

void PreviewPane::finishLoad(std::shared_ptr<const TPreview> preview,
                             std::shared_ptr<const std::vector<QImage>> pictures,
                             const QString& file, uint64_t rulesVersion) {
  // The file or the rules changed during the read: with version 3 read and 4 now current, the
  // result is dropped and load starts over with the present values. If the pane has been hidden
  // since, load waits for showEvent.
  if (file != file_ || rulesVersion != rulesVersion_) {
    load();
    return;
  }
  // Must be taken before shownFile_ is overwritten below.
  const bool sameFile = shownFile_ == file;
  shown_ = std::move(preview);
  shownFile_ = file;
  shownRules_ = rulesVersion;
  loading_ = false;
  view_->setPictures(std::move(pictures));
  view_->setPreview(shown_, after_);
  // The same file read with other rules keeps its zoom.
  if (!sameFile) view_->fit();
  showSummary();
  emit loaded();
}

// The order of the cases matters: while loading, shown_ may still hold the previous file's
// preview, so its result must not be described yet.
void PreviewPane::showSummary() {
  QString text;
  bool failed = false;
  if (file_.isEmpty())
    text = Q(kPreviewNoFile);
  else if (loading_)
    text = Q(kPreviewLoading);
  else if (shown_ && !shown_->Ok()) {
    text = Q(PreviewFailureText(shown_->Result));
    failed = true;
  } else if (shown_)
    text = Q(PreviewChangesText(shown_->Fonts));
  summary_->setText(text);
  // Starts from the pane's own palette each time, so the red of an earlier failure goes away with
  // the next text.
  QPalette p = palette();
  if (failed) p.setColor(QPalette::WindowText, QColor(200, 0, 0));
  summary_->setPalette(p);
}

PreviewWindow::PreviewWindow(const TConvSettings& rules, QWidget* parent) : QDialog(parent) {
  setObjectName("PreviewWindow");
  setWindowTitle(Q(kPreviewWindowCaption));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  pane_ = new PreviewPane(this);
  // No file is set yet, so this reads nothing; the rules are in place before the first showFile.
  pane_->setRules(rules);
  pane_->setShowsAfter(true);
  layout->addWidget(pane_);
  resize(640, 480);
}

// May be called before the window is shown: the pane remembers the file and reads it once it
// becomes visible.
void PreviewWindow::showFile(const QString& file) {
  pane_->showFile(file);
  setWindowTitle(Q(kPreviewWindowCaption) + QStringLiteral("：") + QFileInfo(file).fileName());
}

}  // namespace zumelto
