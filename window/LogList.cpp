// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogList.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <algorithm>
#include <array>

#include "loglines/Export.h"
#include "loglines/Find.h"
#include "window/LogListAccessible.h"
#include "window/LogText.h"
#include "window/Unshaped.h"

namespace window {

namespace {

// Room left of the text, as a list box leaves it.
constexpr int kTextMargin = 2;
// Room between the time column and the text.
constexpr int kColumnGap = 6;
// A posted event, not a timer: it runs in the same pass of the event loop, before the paint that
// the pass's updates have asked for.
const QEvent::Type kSyncViewEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kFollowSyncMs = 100;

// Qt 6.4's raster engine hands a fill of 96 spans or more (a span: the pixels of one row) to the
// global thread pool and waits for it. A scroll bar as tall as the list paints its groove, edges
// and slider as such fills, and while a new log fills the slider shrinks with every line, so
// each line woke the pool's threads. Each strip of a few rows is drawn into an image of its own,
// whose size bounds every fill (an antialiased shape gives a few spans a row; a clip would not
// do, as the style replaces it), and then copied into place: the same pixels, no thread.
// A fill of one colour over a plain rectangle does not split, so the viewport's is left as it is.
class StripStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  // The part of the bar its paint covers; strips outside it are not drawn. Null: all of them.
  void SetExposed(const QRect& exposed) { exposed_ = exposed; }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override {
    constexpr int kStripRows = 16;
    if (control != CC_ScrollBar || !painter->worldTransform().isIdentity()) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    const QRect area = option->rect;
    const qreal ratio = painter->device()->devicePixelRatioF();
    QImage strip((QSizeF(area.width(), kStripRows) * ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(ratio);
    // Opaque, so that a style that leaves a pixel out shows the window's colour there.
    const QColor window = option->palette.color(QPalette::Window);
    for (int top = area.top(); top <= area.bottom(); top += kStripRows) {
      if (!exposed_.isNull() &&
          !exposed_.intersects({area.left(), top, area.width(), kStripRows})) {
        continue;
      }
      strip.fill(window);
      QPainter part(&strip);
      part.setFont(painter->font());
      part.setPen(painter->pen());
      part.setBrush(painter->brush());
      part.setRenderHints(painter->renderHints());
      part.setLayoutDirection(painter->layoutDirection());
      part.translate(-area.left(), -top);
      QProxyStyle::drawComplexControl(control, option, &part, widget);
      part.end();
      painter->drawImage(QPoint(area.left(), top), strip);
    }
  }

 private:
  QRect exposed_;
};

// Each new line changes the range, and in a long log the slider does not move by a pixel. While
// the list moves the bar, the bar looks at what it shows again when the view catches up, or a
// tenth of a second after the last look, and repaints only when that has changed; the operator's
// own scrolling repaints it at once.
class LogScrollBar : public QScrollBar {
 public:
  LogScrollBar(std::function<bool()> listMoves, std::function<void()> catchUp, QWidget* parent)
      : QScrollBar(Qt::Vertical, parent),
        listMoves_(std::move(listMoves)),
        catchUp_(std::move(catchUp)) {
    style_ = new StripStyle(QApplication::style()->name());
    style_->setParent(this);
    setStyle(style_);
  }

  // The list has asked for a catch-up of its view, which looks at the bar as well: the bar
  // waits for it instead of looking on its own pace, in a pass of the event loop of its own.
  void CatchUpComing() {
    catchUpComing_ = true;
    paced_.stop();
  }

  // Repaints now if the list's moves have changed what the bar shows.
  void Refresh() {
    catchUpComing_ = false;
    paced_.stop();
    sinceRefresh_.start();
    if (stale_) {
      stale_ = false;
      const Look look = CurrentLook();
      if (look == painted_) {
        return;
      }
      // While the ends keep their state, only the slider moved or shrank (by a pixel or two in
      // a long log): the rest of the bar is drawn as it was.
      if (look.atMinimum == painted_.atMinimum && look.atMaximum == painted_.atMaximum) {
        update(look.slider.united(painted_.slider).adjusted(0, -kSliderEdge, 0, kSliderEdge));
      } else {
        update();
      }
    }
  }

 protected:
  void sliderChange(SliderChange change) override {
    if ((change != SliderRangeChange && change != SliderValueChange) || !listMoves_()) {
      QScrollBar::sliderChange(change);
      return;
    }
    stale_ = true;
    if (!paced_.isActive() && !catchUpComing_) {
      const qint64 wait = sinceRefresh_.isValid() ? kFollowSyncMs - sinceRefresh_.elapsed() : 0;
      paced_.start(static_cast<int>(std::max<qint64>(0, wait)), this);
    }
  }

  // The operator's input acts on the bar's value: it is brought to the end the list follows
  // first, as each new line would have brought it.
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::ContextMenu:
        catchUp_();
        break;
      default:
        break;
    }
    return QScrollBar::event(event);
  }

  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() == paced_.timerId()) {
      Refresh();
    } else {
      QScrollBar::timerEvent(event);
    }
  }

  void paintEvent(QPaintEvent* event) override {
    painted_ = CurrentLook();
    style_->SetExposed(event->rect());
    QScrollBar::paintEvent(event);
    style_->SetExposed({});
  }

 private:
  struct Look {
    QRect slider;
    bool atMinimum = false;
    bool atMaximum = false;
    bool operator==(const Look&) const = default;
  };

  Look CurrentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
  }

  // Rows beyond the slider's rectangle that a style may shade as part of it.
  static constexpr int kSliderEdge = 2;

  std::function<bool()> listMoves_;
  std::function<void()> catchUp_;
  StripStyle* style_;
  QBasicTimer paced_;
  QElapsedTimer sinceRefresh_;
  bool stale_ = false;
  bool catchUpComing_ = false;
  Look painted_;
};

}  // namespace

LogList::LogList(QWidget* parent) : QAbstractScrollArea(parent), time_(LocalUtcOffset) {
  setVerticalScrollBar(
      new LogScrollBar([this] { return selfScroll_ > 0; }, [this] { CatchUpBar(); }, this));
  // The bar paints every pixel, so what lies beneath it (the page, the tab widget's frame, the
  // window) need not be painted again each time it is, as it was for each new line. Set once
  // the scroll area has taken the bar: set before that, it did not hold.
  verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Qt lays the scroll area out anew after every change of a bar's range, in a queued call: for
  // each new line, more than half the cost of the append. The layout changes only when the bar
  // comes or goes, so it is asked for then. (Should Qt name its slot otherwise, it keeps its
  // own way.)
  if (disconnect(verticalScrollBar(), SIGNAL(rangeChanged(int, int)), this,
                 SLOT(_q_showOrHideScrollBars()))) {
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
      if ((maximum > minimum) != scrollNeeded_) {
        scrollNeeded_ = maximum > minimum;
        QMetaObject::invokeMethod(this, "_q_showOrHideScrollBars", Qt::QueuedConnection);
      }
    });
  }
  // Each move of a bar also "flashes" both bars, which matters only to a style whose bars fade
  // out (SH_ScrollBar_Transient): it starts a timer on each bar that fires in the next pass of
  // the event loop, for every new line. The list takes the bars' moves itself, flashing them
  // only for such a style. (Should Qt name its slots otherwise, it keeps its own way.)
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    const bool vertical = bar == verticalScrollBar();
    if (!bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar) &&
        disconnect(bar, SIGNAL(valueChanged(int)), this,
                   vertical ? SLOT(_q_vslide(int)) : SLOT(_q_hslide(int)))) {
      connect(bar, &QScrollBar::valueChanged, this, [this, vertical, shown = 0](int value) mutable {
        const int delta = shown - value;
        shown = value;
        scrollContentsBy(vertical ? 0 : delta, vertical ? delta : 0);
      });
    }
  }
  [[maybe_unused]] static const bool accessibleInstalled = [] {
    QAccessible::installFactory(LogListAccessibleFactory);
    return true;
  }();

  // The list fills every pixel it paints, so Qt need not begin a painter of its own on each
  // paint to fill the background first.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  LayOutWithoutShaping(this);
  verticalScrollBar()->setSingleStep(1);
  newLinesBar_ = new QPushButton(this);
  newLinesBar_->setObjectName("NewLinesBar");
  newLinesBar_->setFocusPolicy(Qt::NoFocus);
  newLinesBar_->setFlat(true);
  newLinesBar_->setAutoFillBackground(true);
  newLinesBar_->setBackgroundRole(QPalette::ToolTipBase);
  newLinesBar_->setForegroundRole(QPalette::ToolTipText);
  newLinesBar_->hide();
  connect(newLinesBar_, &QPushButton::clicked, this, &LogList::FollowEnd);
  UpdateScrollBars();
}

void LogList::Append(std::string_view line) {
  Append(line, QDateTime::currentMSecsSinceEpoch());
}

void LogList::Append(std::string_view line, std::int64_t arrived) {
  const int before = Count();
  store_.Append(line, arrived);
  Added(before);
}

void LogList::AppendSent(std::string_view text, std::int64_t arrived) {
  const int before = Count();
  store_.AppendSent(text, arrived);
  Added(before);
}

void LogList::Added(int row) {
  if (Count() == row) {
    return;  // the store is full
  }

  // Each change of the range makes Qt schedule scroll bar updates; while the page is hidden
  // (most of the program's life) the range is set once, when it is shown.
  if (isVisible()) {
    ++selfScroll_;
    verticalScrollBar()->setMaximum(LastTopRow());
    --selfScroll_;
  } else {
    scrollPending_ = true;
  }
  if (following_) {
    // Scrolled first, so that the rows whose selection changes are repainted where they end up.
    // While a paced catch-up is due, the bar moves then, once: each move of its value costs an
    // event for screen readers, which Qt makes whether one listens or not (a twentieth of the
    // page's CPU at 50 lines a second), and what the bar shows changes only at the catch-up.
    if (pacedSync_.isActive()) {
      barBehind_ = true;
    } else if (isVisible()) {
      followScroll_ = true;
      ScrollIntoView(row);
      followScroll_ = false;
    }
    Select(row, row);
  } else {
    ++newLines_;
    ShowNewLinesBar();
  }
  // Only after the follow's scroll: repainted before it, the new line would show in the part of a
  // row under the view's last whole one, selected beside the line before it, until the catch-up.
  UpdateRow(row);
}

QString LogList::Line(int row) const {
  QString text = QString::fromLatin1(store_.Text(row));
  if (store_.At(row).sent) {
    text.prepend(QString::fromUtf8(loglines::kSentMark.data(),
                                   static_cast<qsizetype>(loglines::kSentMark.size())));
  }
  return text;
}

std::int64_t LogList::Arrived(int row) const {
  return store_.Arrived(row);
}

QString LogList::TimeText(std::int64_t arrived) const {
  return QString::fromStdString(time_.Text(arrived));
}

void LogList::SetCurrentRow(int row) {
  if (row < 0 || row >= Count()) {
    return;
  }
  ScrollIntoView(row);
  Select(row, row);
  OperatorMoved();
}

void LogList::SelectAll() {
  if (Count() > 0) {
    const int current = currentRow_;
    Select(0, Count() - 1);
    // Ctrl+A marks the lines; the row the keyboard works on stays where it was.
    currentRow_ = current;
    OperatorMoved();
  }
}

QString LogList::SelectedText() const {
  QByteArray text;
  WriteRows(selectionFirst_, selectionLast_, [&text](std::string_view piece) {
    text.append(piece.data(), static_cast<qsizetype>(piece.size()));
    return true;
  });
  return QString::fromUtf8(text);
}

void LogList::CopySelection() const {
  if (selectionFirst_ >= 0) {
    QGuiApplication::clipboard()->setText(SelectedText());
  }
}

bool LogList::WriteRows(int first, int last, const std::function<bool(std::string_view)>& sink,
                        loglines::Stamp stamp) const {
  return loglines::WriteRows(store_, time_, first, last, sink, stamp);
}

void LogList::Clear() {
  store_.Clear();
  prepared_.clear();
  currentRow_ = anchorRow_ = selectionFirst_ = selectionLast_ = -1;
  following_ = true;
  newLines_ = 0;
  ShowNewLinesBar();
  UpdateScrollBars();
  SetTopRow(0);
  viewport()->update();
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
  }
  emit CurrentRowChanged(-1);
}

void LogList::FollowEnd() {
  following_ = true;
  newLines_ = 0;
  ShowNewLinesBar();
  if (isVisible()) {
    UpdateScrollBars();
    SetTopRow(LastTopRow());
  } else {
    scrollPending_ = true;
  }
  if (Count() > 0) {
    Select(Count() - 1, Count() - 1);
  }
}

void LogList::SetTimeShown(bool shown) {
  if (shown != timeShown_) {
    timeShown_ = shown;
    UpdateScrollBars();
    viewport()->update();
  }
}

int LogList::Find(const QString& text, int from, bool forward) const {
  // Lines hold Latin-1 only, so a character beyond it is found nowhere.
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) {
      return -1;
    }
  }
  const QByteArray latin1 = text.toLatin1();
  return loglines::Find(
      store_, std::string_view(latin1.constData(), static_cast<std::size_t>(latin1.size())), from,
      forward);
}

bool LogList::FindNext(const QString& text, bool forward) {
  const int row = Find(text, currentRow_, forward);
  if (row < 0) {
    return false;
  }
  SetCurrentRow(row);
  return true;
}

void LogList::SetItemHeight(int pixels) {
  if (pixels < 1 || pixels == itemHeight_) {
    return;
  }
  itemHeight_ = pixels;
  UpdateScrollBars();
  viewport()->update();
}

QRect LogList::VisualRect(int row) const {
  const int offset = row - TopRow();
  if (row < 0 || row >= Count() || offset < 0 || offset * itemHeight_ >= viewport()->height()) {
    return {};
  }
  return {0, offset * itemHeight_, viewport()->width(), itemHeight_};
}

int LogList::RowAt(QPoint point) const {
  if (!viewport()->rect().contains(point)) {
    return -1;
  }
  const int row = TopRow() + point.y() / itemHeight_;
  return row < Count() ? row : -1;
}

QSize LogList::sizeHint() const {
  const int frame = 2 * frameWidth();
  return {40 * fontMetrics().averageCharWidth() + frame, 10 * itemHeight_ + frame};
}

bool LogList::event(QEvent* event) {
  if (event->type() == kSyncViewEvent) {
    SyncView();
    return true;
  }
  if (event->type() == QEvent::FontChange) {
    prepared_.clear();
    timeTextWidth_ = -1;
  }
  return QAbstractScrollArea::event(event);
}

void LogList::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const int first = paintedTop_ + area.top() / itemHeight_;
  const int last = std::min(Count() - 1, paintedTop_ + area.bottom() / itemHeight_);
  const int timeWidth = TimeColumnWidth();
  const int left = timeWidth + kTextMargin - horizontalScrollBar()->value();
  const int textTop = (itemHeight_ - painter.fontMetrics().height()) / 2;
  const QRect textArea(timeWidth, 0, viewport()->width() - timeWidth, viewport()->height());
  const QColor timeColor = palette().color(QPalette::PlaceholderText);
  painter.fillRect(area, palette().brush(QPalette::Base));
  int widest = widestLine_;
  for (int row = first; row <= last; ++row) {
    const QRect rowRect(0, (row - paintedTop_) * itemHeight_, viewport()->width(), itemHeight_);
    const PreparedRow& prepared = Prepared(row);
    widest = std::max(widest, static_cast<int>(prepared.text.size().width()) + 1);
    const bool selected = IsSelected(row);
    if (selected) {
      painter.fillRect(rowRect, palette().brush(QPalette::Highlight));
    }
    const QColor textColor = palette().color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (timeShown_) {
      painter.setPen(selected ? textColor : timeColor);
      painter.drawStaticText(kTextMargin, rowRect.top() + textTop, prepared.time);
    }
    painter.setPen(textColor);
    painter.setClipRect(textArea);
    painter.drawStaticText(left, rowRect.top() + textTop, prepared.text);
    painter.setClipping(false);
    if (row == currentRow_ && hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = rowRect;
      option.backgroundColor = palette().color(selected ? QPalette::Highlight : QPalette::Base);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }
  // Only the rows in or near the view stay laid out.
  const int keep = 2 * FullRowsInView() + 2;
  if (prepared_.size() > 3 * keep) {
    for (auto it = prepared_.begin(); it != prepared_.end();) {
      it = std::abs(it.key() - paintedTop_) > keep ? prepared_.erase(it) : std::next(it);
    }
  }
  if (widest > widestLine_) {
    // The scroll bar shows itself through a queued call, so this paint is not re-entered.
    widestLine_ = widest;
    UpdateScrollBars();
  }
}

const LogList::PreparedRow& LogList::Prepared(int row) {
  auto it = prepared_.find(row);
  if (it == prepared_.end()) {
    PreparedRow made;
    made.time.setTextFormat(Qt::PlainText);
    made.text.setTextFormat(Qt::PlainText);
    made.time.setText(TimeText(Arrived(row)));
    // One row, one line, as a list box draws it: line breaks and tabs in the box's bytes show
    // as spaces.
    QString text = Line(row);
    for (QChar& c : text) {
      if (c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f' || c == QChar(0x85)) {
        c = ' ';
      }
    }
    made.text.setText(text);
    made.time.prepare(QTransform(), font());
    made.text.prepare(QTransform(), font());
    it = prepared_.insert(row, made);
  }
  return *it;
}

void LogList::resizeEvent(QResizeEvent* event) {
  // A view that showed the newest line keeps showing it: lines arrive while the Log page is
  // hidden and sized by its last layout, and the operator who opens it expects the end.
  const bool atEnd = AtEnd();
  QAbstractScrollArea::resizeEvent(event);
  const QRect view = viewport()->geometry();
  newLinesBar_->setGeometry(view.left(), view.bottom() + 1, view.width(),
                            newLinesBar_->sizeHint().height());
  if (scrollPending_) {
    return;  // the range is stale until the show that follows sets it
  }
  UpdateScrollBars();
  if (atEnd || following_) {
    SetTopRow(LastTopRow());
  }
}

void LogList::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (scrollPending_) {
    scrollPending_ = false;
    UpdateScrollBars();
    if (following_) {
      SetTopRow(LastTopRow());
    } else if (revealRow_ >= 0) {
      ScrollIntoView(revealRow_);
    }
  }
  revealRow_ = -1;
}

void LogList::scrollContentsBy(int dx, int dy) {
  if (selfScroll_ == 0 && dy != 0) {
    barBehind_ = false;  // the operator's move, from what the bar showed, stands
  }
  if (dx != 0) {
    SyncView();
    viewport()->update();
  }
  if (dy != 0) {
    RequestSync(followScroll_);
  }
  if (selfScroll_ == 0 && dy != 0) {
    // The operator moved the view: to the bottom, it follows again; anywhere else, it stays.
    if (TopRow() == LastTopRow()) {
      if (!following_) {
        FollowEnd();
      }
    } else {
      following_ = false;
    }
  }
}

void LogList::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  if (event->key() == Qt::Key_End && !extend) {
    FollowEnd();  // End and Ctrl+End
    return;
  }
  // Paging moves the current row by one row less than a page, as a Windows list box does: the
  // row that was at the bottom ends at the top.
  const int page = std::max(1, FullRowsInView() - 1);
  int target = 0;
  switch (event->key()) {
    case Qt::Key_Up:
      target = currentRow_ - 1;
      break;
    case Qt::Key_Down:
      target = currentRow_ + 1;
      break;
    case Qt::Key_PageUp:
      target = std::max(currentRow_, 0) - page;
      break;
    case Qt::Key_PageDown:
      target = std::max(currentRow_, 0) + page;
      break;
    case Qt::Key_Home:
      target = 0;
      break;
    case Qt::Key_End:
      target = Count() - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  if (Count() > 0) {
    target = std::clamp(target, 0, Count() - 1);
    ScrollIntoView(target);
    Select(extend && anchorRow_ >= 0 ? anchorRow_ : target, target);
    OperatorMoved();
  }
  event->accept();
}

void LogList::mousePressEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || row < 0) {
    return;
  }
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0 && anchorRow_ >= 0;
  Select(extend ? anchorRow_ : row, row);
  OperatorMoved();
}

void LogList::mouseMoveEvent(QMouseEvent* event) {
  const int row = RowAt(event->position().toPoint());
  if ((event->buttons() & Qt::LeftButton) != 0 && row >= 0 && anchorRow_ >= 0) {
    Select(anchorRow_, row);
    OperatorMoved();
  }
}

// The release ends a press the list took; accepting it keeps it from reaching the page below.
void LogList::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

void LogList::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  UpdateRow(currentRow_);
  NotifyAccessibility(QAccessible::Focus);
}

void LogList::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  UpdateRow(currentRow_);
}

int LogList::TopRow() const {
  return barBehind_ ? LastTopRow() : verticalScrollBar()->value();
}

void LogList::CatchUpBar() {
  if (barBehind_) {
    followScroll_ = true;
    SetTopRow(LastTopRow());
    followScroll_ = false;
  }
}

int LogList::FullRowsInView() const {
  return std::max(1, viewport()->height() / itemHeight_);
}

int LogList::LastTopRow() const {
  return std::max(0, Count() - FullRowsInView());
}

bool LogList::AtEnd() const {
  return TopRow() >= verticalScrollBar()->maximum();
}

int LogList::TimeColumnWidth() const {
  if (!timeShown_) {
    return 0;
  }
  if (timeTextWidth_ < 0) {
    timeTextWidth_ = fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000"));
  }
  return kTextMargin + timeTextWidth_ + kColumnGap;
}

void LogList::UpdateScrollBars() {
  ++selfScroll_;
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(FullRowsInView());
  vertical->setMaximum(LastTopRow());
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(fontMetrics().averageCharWidth());
  horizontal->setPageStep(viewport()->width());
  horizontal->setMaximum(
      std::max(0, widestLine_ + TimeColumnWidth() + 2 * kTextMargin - viewport()->width()));
  --selfScroll_;
}

void LogList::SetTopRow(int row) {
  barBehind_ = false;
  ++selfScroll_;
  verticalScrollBar()->setValue(row);
  --selfScroll_;
}

void LogList::ScrollIntoView(int row) {
  if (row < 0) {
    return;
  }
  if (!isVisible()) {
    scrollPending_ = true;
    revealRow_ = row;
    return;
  }
  const int top = TopRow();
  if (row < top) {
    SetTopRow(row);
  } else if (row >= top + FullRowsInView()) {
    SetTopRow(row - FullRowsInView() + 1);
  }
}

void LogList::Select(int anchor, int current) {
  const int first = std::min(anchor, current);
  const int last = std::max(anchor, current);
  const bool selectionChanged = first != selectionFirst_ || last != selectionLast_;
  const bool currentChanged = current != currentRow_;
  if (selectionChanged) {
    // Repaint only the rows whose state changes: those leaving or joining the run.
    if (selectionFirst_ < 0 || last < selectionFirst_ || first > selectionLast_) {
      UpdateRows(selectionFirst_, selectionLast_);
      UpdateRows(first, last);
    } else {
      UpdateRows(std::min(first, selectionFirst_), std::max(first, selectionFirst_) - 1);
      UpdateRows(std::min(last, selectionLast_) + 1, std::max(last, selectionLast_));
    }
  }
  if (currentChanged) {
    UpdateRow(currentRow_);
    UpdateRow(current);
  }
  anchorRow_ = anchor;
  selectionFirst_ = first;
  selectionLast_ = last;
  currentRow_ = current;
  if (selectionChanged || currentChanged) {
    NotifyAccessibility(QAccessible::Selection);
    if (hasFocus()) {
      NotifyAccessibility(QAccessible::Focus);
    }
  }
  if (currentChanged) {
    emit CurrentRowChanged(current);
  }
}

void LogList::OperatorMoved() {
  const int last = Count() - 1;
  const bool newestAlone = selectionFirst_ == last && selectionLast_ == last;
  if (newestAlone && (!isVisible() || AtEnd())) {
    if (!following_) {
      FollowEnd();
    }
  } else {
    following_ = false;
  }
}

void LogList::ShowNewLinesBar() {
  const bool show = newLines_ > 0;
  if (show) {
    // The count's own forms for the languages that have more than two; English needs none.
    newLinesBar_->setText(newLines_ == 1 ? tr("1 new line: back to the end")
                                         : tr("%n new lines: back to the end", nullptr, newLines_));
  }
  if (show == newLinesBar_->isVisibleTo(this)) {
    return;
  }
  // The bar takes its room from the viewport, not from the rows it would cover.
  const int height = show ? newLinesBar_->sizeHint().height() : 0;
  ++selfScroll_;
  setViewportMargins(0, 0, 0, height);
  --selfScroll_;
  newLinesBar_->setVisible(show);
  const QRect view = viewport()->geometry();
  newLinesBar_->setGeometry(view.left(), view.bottom() + 1, view.width(), height);
  if (!scrollPending_) {
    UpdateScrollBars();
  }
}

void LogList::UpdateRow(int row) {
  UpdateRows(row, row);
}

void LogList::UpdateRows(int first, int last) {
  if (first < 0 || last < first || !isVisible()) {
    return;
  }
  if (syncPending_) {
    // The view is about to move: its rows are known only once it has.
    const auto cap = 2 * static_cast<std::size_t>(FullRowsInView()) + 2;
    for (int row = first; row <= last && pendingRows_.size() <= cap; ++row) {
      pendingRows_.push_back(row);
    }
    if (pendingRows_.size() > cap) {
      pendingRows_.assign(1, -1);  // more than a view's worth: all of it
    }
    return;
  }
  const int top = std::max(first, paintedTop_);
  const int bottom = std::min(last, paintedTop_ + FullRowsInView());
  if (top <= bottom) {
    viewport()->update(0, (top - paintedTop_) * itemHeight_, viewport()->width(),
                       (bottom - top + 1) * itemHeight_);
  }
}

void LogList::timerEvent(QTimerEvent* event) {
  if (event->timerId() != pacedSync_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  pacedSync_.stop();
  SyncView();
}

void LogList::RequestSync(bool paced) {
  const qint64 wait = paced && sinceSync_.isValid() ? kFollowSyncMs - sinceSync_.elapsed() : 0;
  if (wait > 0) {
    if (!syncPending_) {
      syncPending_ = true;
      pacedSync_.start(static_cast<int>(wait), Qt::PreciseTimer, this);
      static_cast<LogScrollBar*>(verticalScrollBar())->CatchUpComing();
    }
    return;
  }
  if (pacedSync_.isActive() || !syncPending_) {
    pacedSync_.stop();
    syncPending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kSyncViewEvent));
    static_cast<LogScrollBar*>(verticalScrollBar())->CatchUpComing();
  }
}

void LogList::SyncView() {
  if (!syncPending_) {
    return;
  }
  CatchUpBar();
  static_cast<LogScrollBar*>(verticalScrollBar())->Refresh();
  syncPending_ = false;
  pacedSync_.stop();
  sinceSync_.start();
  const int delta = TopRow() - paintedTop_;
  paintedTop_ = TopRow();
  if (std::abs(delta) < FullRowsInView()) {
    viewport()->scroll(0, -delta * itemHeight_);
  } else {
    viewport()->update();
  }
  std::vector<int> rows;
  rows.swap(pendingRows_);
  if (!rows.empty() && rows.front() == -1) {
    viewport()->update();
    return;
  }
  for (const int row : rows) {
    UpdateRow(row);
  }
}

void LogList::NotifyAccessibility(QAccessible::Event type) {
  if (currentRow_ < 0 || !QAccessible::isActive()) {
    return;
  }
  QAccessibleEvent event(this, type);
  event.setChild(currentRow_);
  QAccessible::updateAccessibility(&event);
}

}  // namespace window
