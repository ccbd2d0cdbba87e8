// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogList.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <algorithm>
#include <array>

#include "window/LogListAccessible.h"
#include "window/Unshaped.h"

namespace window {

namespace {

// Large enough that the block list stays short (about a thousand blocks for a million dump
// lines), small enough that a short log does not hold a megabyte it never uses.
constexpr std::size_t kBlockBytes = 64 * 1024;
// Room left of the text, as a list box leaves it.
constexpr int kTextMargin = 2;
// Room between the time column and the text.
constexpr int kColumnGap = 6;
constexpr std::int64_t kQuarterHourMs = 15 * 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;
constexpr std::size_t kWritePiece = 1 << 20;
// A posted event, not a timer: it runs in the same pass of the event loop, before the paint that
// the pass's updates have asked for.
const QEvent::Type kSyncViewEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
constexpr int kFollowSyncMs = 100;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Case folding within Latin-1: a character whose folded form lies outside it (the micro sign)
// stays as it is.
const std::array<unsigned char, 256>& FoldTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const char16_t folded = QChar(c).toCaseFolded().unicode();
      t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(folded < 256 ? folded : c);
    }
    return t;
  }();
  return table;
}

// Boyer-Moore-Horspool over folded bytes: the first place in `hay` at or after `from` where the
// folded `needle` starts, or npos.
class FoldedSearch {
 public:
  explicit FoldedSearch(std::string needle) : needle_(std::move(needle)) {
    const auto& fold = FoldTable();
    for (char& c : needle_) {
      c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    }
    skip_.fill(needle_.size());
    for (std::size_t i = 0; i + 1 < needle_.size(); ++i) {
      skip_[static_cast<unsigned char>(needle_[i])] = needle_.size() - 1 - i;
    }
  }

  std::size_t Size() const { return needle_.size(); }

  std::size_t In(std::string_view hay, std::size_t from) const {
    const auto& fold = FoldTable();
    const std::size_t m = needle_.size();
    const auto last = static_cast<unsigned char>(needle_[m - 1]);
    for (std::size_t at = from; at + m <= hay.size();) {
      const unsigned char end = fold[static_cast<unsigned char>(hay[at + m - 1])];
      if (end == last) {
        std::size_t i = 0;
        while (i + 1 < m && fold[static_cast<unsigned char>(hay[at + i])] ==
                                static_cast<unsigned char>(needle_[i])) {
          ++i;
        }
        if (i + 1 >= m) {
          return at;
        }
      }
      at += skip_[end];
    }
    return std::string_view::npos;
  }

 private:
  std::string needle_;
  std::array<std::size_t, 256> skip_{};
};

// Fusion paints a scroll bar's groove with a gradient and its edges with lines, and Qt's raster
// engine splits such a fill across the global thread pool once it covers more than about a
// hundred pixel rows: a repaint of the scroll bar on every new line kept the pool's threads
// waking 140 times a second. Each new line changes the range, but in a long log the slider does
// not move by a pixel, so the bar repaints only when what it shows has changed.
class LogScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    if (change != SliderRangeChange && change != SliderValueChange) {
      QScrollBar::sliderChange(change);
    } else if (!checkPending_) {
      // A new line changes the range and then the value; only where they end up counts.
      checkPending_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            checkPending_ = false;
            if (CurrentLook() != painted_) {
              update();
            }
          },
          Qt::QueuedConnection);
    }
  }

  void paintEvent(QPaintEvent* event) override {
    painted_ = CurrentLook();
    QScrollBar::paintEvent(event);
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

  Look painted_;
  bool checkPending_ = false;
};

}  // namespace

LogList::LogList(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBar(new LogScrollBar(Qt::Vertical, this));
  [[maybe_unused]] static const bool accessibleInstalled = [] {
    QAccessible::installFactory(LogListAccessibleFactory);
    return true;
  }();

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
  line = line.substr(0, kMaxLineBytes);
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < line.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, line.size()));
    blockFirstRow_.push_back(Count());
  }
  std::string& block = blocks_.back();
  block.append(line);
  ends_.push_back(static_cast<std::uint32_t>(block.size()));
  arrived_.push_back(arrived);
  const int row = Count() - 1;

  // Each change of the range makes Qt schedule scroll bar updates; while the page is hidden
  // (most of the program's life) the range is set once, when it is shown.
  if (isVisible()) {
    ++selfScroll_;
    verticalScrollBar()->setMaximum(LastTopRow());
    --selfScroll_;
    UpdateRow(row);
  } else {
    scrollPending_ = true;
  }
  if (following_) {
    // Scrolled first, so that the rows whose selection changes are repainted where they end up.
    if (isVisible()) {
      followScroll_ = true;
      ScrollIntoView(row);
      followScroll_ = false;
    }
    Select(row, row);
  } else {
    ++newLines_;
    ShowNewLinesBar();
  }
}

int LogList::Count() const {
  return static_cast<int>(ends_.size());
}

std::string_view LogList::Bytes(int row) const {
  const auto block =
      static_cast<std::size_t>(std::upper_bound(blockFirstRow_.begin(), blockFirstRow_.end(), row) -
                               blockFirstRow_.begin() - 1);
  const auto index = static_cast<std::size_t>(row);
  const std::uint32_t begin = row == blockFirstRow_[block] ? 0 : ends_[index - 1];
  return std::string_view(blocks_[block]).substr(begin, ends_[index] - begin);
}

QString LogList::Line(int row) const {
  if (row < 0 || row >= Count()) {
    return {};
  }
  const std::string_view bytes = Bytes(row);
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::int64_t LogList::Arrived(int row) const {
  return row >= 0 && row < Count() ? arrived_[static_cast<std::size_t>(row)] : 0;
}

void LogList::FormatTime(std::int64_t arrived, char* out) const {
  const std::int64_t quarter = FloorDiv(arrived, kQuarterHourMs);
  if (quarter != offsetQuarter_) {
    offsetQuarter_ = quarter;
    offsetMs_ = std::int64_t{1000} *
                QDateTime::fromMSecsSinceEpoch(quarter * kQuarterHourMs).offsetFromUtc();
  }
  std::int64_t ms = arrived + offsetMs_;
  ms -= FloorDiv(ms, kDayMs) * kDayMs;
  const auto put = [&out](std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    out += digits;
  };
  put(ms / 3'600'000, 2);
  *out++ = ':';
  put(ms / 60'000 % 60, 2);
  *out++ = ':';
  put(ms / 1000 % 60, 2);
  *out++ = '.';
  put(ms % 1000, 3);
}

QString LogList::TimeText(std::int64_t arrived) const {
  std::array<char, kTimeChars> text{};
  FormatTime(arrived, text.data());
  return QString::fromLatin1(text.data(), kTimeChars);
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

bool LogList::WriteRows(int first, int last,
                        const std::function<bool(std::string_view)>& sink) const {
  if (first < 0) {
    return true;
  }
  std::string out;
  out.reserve(kWritePiece + 1024);
  for (int row = first; row <= last && row < Count(); ++row) {
    std::array<char, kTimeChars> time{};
    FormatTime(Arrived(row), time.data());
    out.append(time.data(), time.size());
    out += '\t';
    for (const char c : Bytes(row)) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\n' || c == '\r') {
        out += ' ';  // a reply from the box may hold them; one log line stays one line out
      } else if (byte < 0x80) {
        out += c;
      } else {  // a Latin-1 character in UTF-8
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    out += '\n';
    if (out.size() >= kWritePiece) {
      if (!sink(out)) {
        return false;
      }
      out.clear();
    }
  }
  return out.empty() || sink(out);
}

void LogList::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  blockFirstRow_ = {};
  ends_ = {};
  arrived_ = {};
  prepared_.clear();
  currentRow_ = anchorRow_ = selectionFirst_ = selectionLast_ = -1;
  ++generation_;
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
  if (text.isEmpty() || Count() == 0) {
    return -1;
  }
  // Lines hold Latin-1 only, so a character beyond it is found nowhere.
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) {
      return -1;
    }
  }
  const FoldedSearch needle(text.toLatin1().toStdString());

  // The first (or, backwards, the last) row in [first, last] that holds the text, searching each
  // block's bytes in one run and skipping matches that straddle two lines.
  const auto search = [&](int first, int last) {
    int found = -1;
    if (first > last) {
      return found;
    }
    auto block = static_cast<std::size_t>(
        std::upper_bound(blockFirstRow_.begin(), blockFirstRow_.end(), first) -
        blockFirstRow_.begin() - 1);
    for (; block < blocks_.size() && blockFirstRow_[block] <= last; ++block) {
      const int blockFirst = std::max(first, blockFirstRow_[block]);
      const int blockEnd = block + 1 < blocks_.size() ? blockFirstRow_[block + 1] : Count();
      const int blockLast = std::min(last, blockEnd - 1);
      const auto rowBegin = [&](int row) -> std::size_t {
        return row == blockFirstRow_[block] ? 0 : ends_[static_cast<std::size_t>(row) - 1];
      };
      const std::string_view bytes =
          std::string_view(blocks_[block]).substr(0, ends_[static_cast<std::size_t>(blockLast)]);
      std::size_t at = rowBegin(blockFirst);
      int row = blockFirst;
      while ((at = needle.In(bytes, at)) != std::string_view::npos) {
        while (ends_[static_cast<std::size_t>(row)] <= at) {
          ++row;
        }
        if (at + needle.Size() <= ends_[static_cast<std::size_t>(row)]) {
          if (forward) {
            return row;
          }
          found = row;
          if (row == blockLast) {
            break;
          }
          at = ends_[static_cast<std::size_t>(row)];
          ++row;
        } else {
          ++at;
        }
      }
    }
    return found;
  };

  const int last = Count() - 1;
  if (from < 0 || from > last) {
    from = forward ? last : 0;  // so the search starts at the first (or last) row
  }
  if (forward) {
    const int after = search(from + 1, last);
    return after >= 0 ? after : search(0, from);
  }
  const int before = search(0, from - 1);
  return before >= 0 ? before : search(from, last);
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
  return verticalScrollBar()->value();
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
  return timeShown_
             ? kTextMargin + fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) +
                   kColumnGap
             : 0;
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
    newLinesBar_->setText(newLines_ == 1 ? tr("1 new line: back to the end")
                                         : tr("%1 new lines: back to the end").arg(newLines_));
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
  const qint64 wait =
      paced && sinceSync_.isValid() ? kFollowSyncMs - sinceSync_.elapsed() : 0;
  if (wait > 0) {
    if (!syncPending_) {
      syncPending_ = true;
      pacedSync_.start(static_cast<int>(wait), Qt::PreciseTimer, this);
    }
    return;
  }
  if (pacedSync_.isActive() || !syncPending_) {
    pacedSync_.stop();
    syncPending_ = true;
    QCoreApplication::postEvent(this, new QEvent(kSyncViewEvent));
  }
}

void LogList::SyncView() {
  if (!syncPending_) {
    return;
  }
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
