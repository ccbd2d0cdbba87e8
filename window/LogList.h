// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Log" page's list: a single-selection list box of text lines that only ever grows.
//
// A program that runs for a day logs millions of lines (a changing sensor value gives one every
// 20 ms), and every stock item view re-lays out all its rows when one is added and the new last
// one is selected, so each append costs more the longer the program has run. This view keeps the
// lines as UTF-8 bytes in a few large blocks with an end offset per line, gives every row the
// same height and paints only the rows in sight, so an append costs the same at a thousand lines
// as at millions, and a line of 60 characters takes about 64 bytes.
//
// It scrolls by whole rows, as a list box does, so the scroll range counts rows, not pixels, and
// stays far from int's limit however long the program runs.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace window {

class LogList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Offsets inside a block are 32-bit, so one line is cut at 4 GiB; the link's lines are a few
  // hundred bytes at most.
  static constexpr std::size_t kMaxLineBytes = std::numeric_limits<std::uint32_t>::max();

  explicit LogList(QWidget* parent = nullptr);

  // Adds a line at the end. The text is UTF-8, as the link gives it.
  void Append(std::string_view line);
  int Count() const;
  QString Line(int row) const;

  // -1 while nothing is selected.
  int CurrentRow() const { return currentRow_; }
  // Selects the row and scrolls it into view; out-of-range rows are ignored.
  void SetCurrentRow(int row);

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int pixels);

  // Where the row is drawn, in the viewport's coordinates; empty while it is scrolled out of sight.
  QRect VisualRect(int row) const;
  // The row drawn at the viewport's point, or -1.
  int RowAt(QPoint point) const;

  QSize sizeHint() const override;

 signals:
  void CurrentRowChanged(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::string_view Bytes(int row) const;
  int TopRow() const;
  // Rows that fit whole in the viewport; at least one, so a tiny view still pages.
  int FullRowsInView() const;
  // The top row of the view scrolled to its end.
  int LastTopRow() const;
  void UpdateScrollBars();
  void ScrollIntoView(int row);
  void UpdateRow(int row);
  void NotifyAccessibility(QAccessible::Event type);

  // Growing never copies stored text: a line that does not fit in the last block starts a new
  // one, so there is no stall of copying tens of megabytes, and no block wastes more than the
  // room of one line.
  std::vector<std::string> blocks_;
  std::vector<int> blockFirstRow_;   // the first row stored in each block, ascending
  std::vector<std::uint32_t> ends_;  // offset just past each line inside its block
  int currentRow_ = -1;
  int itemHeight_ = 13;
  // Widest line painted so far, in pixels. Measuring only what is painted keeps Append free of
  // text layout; a long line scrolled past still counts, so the horizontal range never shrinks
  // under the operator's hand.
  int widestLine_ = 0;
  // Lines came or the current row moved while hidden: the scroll bar catches up on show.
  bool scrollPending_ = false;
};

}  // namespace window
