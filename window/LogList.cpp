// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "window/LogListAccessible.h"

namespace window {

namespace {

// Large enough that the block list stays short (about a thousand blocks for a million dump
// lines), small enough that a short log does not hold a megabyte it never uses.
constexpr std::size_t kBlockBytes = 64 * 1024;
// Room left of the text, as a list box leaves it.
constexpr int kTextMargin = 2;

}  // namespace

LogList::LogList(QWidget* parent) : QAbstractScrollArea(parent) {
  [[maybe_unused]] static const bool accessibleInstalled = [] {
    QAccessible::installFactory(LogListAccessibleFactory);
    return true;
  }();

  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  UpdateScrollBars();
}

void LogList::Append(std::string_view line) {
  line = line.substr(0, kMaxLineBytes);
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < line.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, line.size()));
    blockFirstRow_.push_back(Count());
  }
  std::string& block = blocks_.back();
  block.append(line);
  ends_.push_back(static_cast<std::uint32_t>(block.size()));

  // Each change of the range makes Qt schedule scroll bar updates; while the page is hidden
  // (most of the program's life) the range is set once, when it is shown.
  if (isVisible()) {
    verticalScrollBar()->setMaximum(LastTopRow());
    UpdateRow(Count() - 1);
  } else {
    scrollPending_ = true;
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
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void LogList::SetCurrentRow(int row) {
  if (row < 0 || row >= Count()) {
    return;
  }
  if (isVisible()) {
    ScrollIntoView(row);
  } else {
    scrollPending_ = true;
  }
  if (row == currentRow_) {
    return;
  }
  UpdateRow(currentRow_);
  currentRow_ = row;
  UpdateRow(row);
  NotifyAccessibility(QAccessible::Selection);
  if (hasFocus()) {
    NotifyAccessibility(QAccessible::Focus);
  }
  emit CurrentRowChanged(row);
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

void LogList::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  const int first = TopRow() + area.top() / itemHeight_;
  const int last = std::min(Count() - 1, TopRow() + area.bottom() / itemHeight_);
  const int left = kTextMargin - horizontalScrollBar()->value();
  int widest = widestLine_;
  for (int row = first; row <= last; ++row) {
    const QRect rowRect = VisualRect(row);
    const QString text = Line(row);
    const int width = painter.fontMetrics().horizontalAdvance(text);
    widest = std::max(widest, width);
    const bool current = row == currentRow_;
    if (current) {
      painter.fillRect(rowRect, palette().brush(QPalette::Highlight));
    }
    painter.setPen(palette().color(current ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(QRect(left, rowRect.top(), width, itemHeight_),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (current && hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = rowRect;
      option.backgroundColor = palette().color(QPalette::Highlight);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }
  if (widest > widestLine_) {
    // The scroll bar shows itself through a queued call, so this paint is not re-entered.
    widestLine_ = widest;
    UpdateScrollBars();
  }
}

void LogList::resizeEvent(QResizeEvent* event) {
  // A view that showed the newest line keeps showing it: lines arrive while the Log page is
  // hidden and sized by its last layout, and the operator who opens it expects the end.
  QScrollBar* bar = verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  QAbstractScrollArea::resizeEvent(event);
  if (scrollPending_) {
    return;  // the range is stale until the show that follows sets it
  }
  UpdateScrollBars();
  if (atEnd) {
    bar->setValue(bar->maximum());
  }
}

void LogList::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (scrollPending_) {
    scrollPending_ = false;
    UpdateScrollBars();
    ScrollIntoView(currentRow_);
  }
}

void LogList::scrollContentsBy(int, int) {
  viewport()->update();
}

void LogList::keyPressEvent(QKeyEvent* event) {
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
    SetCurrentRow(std::clamp(target, 0, Count() - 1));
  }
  event->accept();
}

void LogList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    SetCurrentRow(RowAt(event->position().toPoint()));
  }
}

void LogList::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    SetCurrentRow(RowAt(event->position().toPoint()));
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

void LogList::UpdateScrollBars() {
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(FullRowsInView());
  vertical->setMaximum(LastTopRow());
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(fontMetrics().averageCharWidth());
  horizontal->setPageStep(viewport()->width());
  horizontal->setMaximum(std::max(0, widestLine_ + 2 * kTextMargin - viewport()->width()));
}

void LogList::ScrollIntoView(int row) {
  if (row < 0) {
    return;
  }
  const int top = TopRow();
  if (row < top) {
    verticalScrollBar()->setValue(row);
  } else if (row >= top + FullRowsInView()) {
    verticalScrollBar()->setValue(row - FullRowsInView() + 1);
  }
}

void LogList::UpdateRow(int row) {
  const QRect rect = VisualRect(row);
  if (!rect.isEmpty()) {
    viewport()->update(rect);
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
