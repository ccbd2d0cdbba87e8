// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Log" page's list: the lines the link reports, each with the wall-clock time it arrived,
// in a list that grows until the operator clears it. The lines, their search and their text for
// a file live in loglines::Store and its neighbours; this view selects, follows, paints and
// takes keys and the mouse.
//
// Every row has the same height and only the rows in sight are laid out, once each, so an
// append costs the same at a thousand lines as at millions (a stock item view re-lays out all
// its rows when one is added and the new last one is selected).
//
// While the view follows the end, each new line becomes the selected one and is scrolled into
// view. Once the operator scrolls away from the end or selects another line, the view and the
// selection stay put while lines keep arriving, and a bar at the foot counts the new lines; the
// bar, End, Ctrl+End and scrolling to the bottom take the view back to the end.
//
// It scrolls by whole rows, as a list box does, so the scroll range counts rows, not pixels, and
// stays far from int's limit however long the program runs. A new line moves the pixels already
// drawn up by one row and paints only the new row and the rows whose selection changed; the
// scrolls and paints of one pass of the event loop are made once, at its end. While it follows a
// stream of lines, the view catches up with the end at most ten times a second: each catch-up
// moves every pixel of the view, on the X server as well, and at 50 lines a second no eye reads
// the lines one by one. A line after a pause shows at once, and the operator's own scrolling is
// never held back. No paint of the list or its scroll bar wakes Qt's thread pool.

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "loglines/Export.h"
#include "loglines/Store.h"
#include "loglines/TimeOfDay.h"

class QPushButton;

namespace window {

class LogList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogList(QWidget* parent = nullptr);

  // Adds a line at the end, stamped with the wall clock's time now, or with `arrived`
  // (milliseconds since 1970 UTC). Each byte of the line is one character (Latin-1): the link's
  // lines hold the box's bytes as they came.
  void Append(std::string_view line);
  void Append(std::string_view line, std::int64_t arrived);
  // Adds a line of bytes sent to the box: `text` (ASCII) shown after the sent mark
  // (loglines::kSentMark), wherever the line is shown, found, copied or saved.
  void AppendSent(std::string_view text, std::int64_t arrived);
  int Count() const { return store_.Count(); }
  QString Line(int row) const;
  // Milliseconds since 1970 UTC; 0 for a row it does not have.
  std::int64_t Arrived(int row) const;
  // The local time of day of `arrived` as the time column shows it: "hh:mm:ss.zzz".
  QString TimeText(std::int64_t arrived) const;

  // The row the keyboard works on, selected; -1 while the list is empty.
  int CurrentRow() const { return currentRow_; }
  // Selects the row alone and scrolls it into view; out-of-range rows are ignored.
  void SetCurrentRow(int row);
  // The selection is one run of rows; both are -1 while nothing is selected.
  int SelectionFirst() const { return selectionFirst_; }
  int SelectionLast() const { return selectionLast_; }
  bool IsSelected(int row) const { return row >= selectionFirst_ && row <= selectionLast_; }
  void SelectAll();
  // The selected lines, each as its time, a tab, its text and a line end.
  QString SelectedText() const;
  void CopySelection() const;
  // Hands rows [first, last] to `sink` as UTF-8, each as its time, a tab, its text and "\n", in
  // pieces of about a megabyte; stops early when `sink` returns false, and returns false then.
  // `stamp` kDateTime writes each time as the log file does (loglines::Export.h).
  bool WriteRows(int first, int last, const std::function<bool(std::string_view)>& sink,
                 loglines::Stamp stamp = loglines::Stamp::kTimeOfDay) const;

  // Forgets every line; the view follows the end again.
  void Clear();

  bool Following() const { return following_; }
  // Lines that came while the view did not follow the end.
  int NewLines() const { return newLines_; }
  // The newest line selected and in view, following from now on.
  void FollowEnd();

  bool TimeShown() const { return timeShown_; }
  void SetTimeShown(bool shown);

  // The next row after `from` (or before it, backwards) whose text holds `text`, ignoring case,
  // wrapping around the end; `from` itself is looked at last, -1 starts at the first (or last)
  // row. -1 when no row holds it or `text` is empty.
  int Find(const QString& text, int from, bool forward) const;
  // Selects and shows the next match after the current row; false when there is none.
  bool FindNext(const QString& text, bool forward);

  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int pixels);

  // Where the row is drawn, in the viewport's coordinates; empty while it is scrolled out of sight.
  QRect VisualRect(int row) const;
  // The row drawn at the viewport's point, or -1.
  int RowAt(QPoint point) const;
  // Changes each time the lines are cleared, so that what was learnt about a row can be dropped.
  int Generation() const { return store_.Generation(); }
  // The bar at the foot that counts the new lines; hidden while the view follows the end.
  QPushButton* NewLinesBar() const { return newLinesBar_; }

  QSize sizeHint() const override;

 signals:
  void CurrentRowChanged(int row);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct PreparedRow {
    QStaticText time;
    QStaticText text;
  };

  // After the store took (or, full, refused) a line that would be row `row`.
  void Added(int row);
  int TopRow() const;
  // Rows that fit whole in the viewport; at least one, so a tiny view still pages.
  int FullRowsInView() const;
  // The top row of the view scrolled to its end.
  int LastTopRow() const;
  bool AtEnd() const;
  int TimeColumnWidth() const;
  void UpdateScrollBars();
  // Sets the scroll bar without taking it for the operator's scrolling.
  void SetTopRow(int row);
  // Moves the bar to the end when new lines have left it behind (barBehind_).
  void CatchUpBar();
  void ScrollIntoView(int row);
  // Selects rows from `anchor` to `current`, `current` being the row the keyboard works on.
  void Select(int anchor, int current);
  // After the operator moved the selection or the view: follow while the newest line alone is
  // selected at the end of the view, read back otherwise.
  void OperatorMoved();
  void ShowNewLinesBar();
  void UpdateRow(int row);
  void UpdateRows(int first, int last);
  // Has SyncView run at the end of this pass of the event loop; `paced`, not sooner than a tenth
  // of a second after the last time it ran.
  void RequestSync(bool paced);
  // Makes the scroll and the row updates asked for since it last ran.
  void SyncView();
  const PreparedRow& Prepared(int row);
  void NotifyAccessibility(QAccessible::Event type);

  loglines::Store store_;
  loglines::TimeOfDay time_;
  int currentRow_ = -1;
  int anchorRow_ = -1;
  int selectionFirst_ = -1;
  int selectionLast_ = -1;
  bool following_ = true;
  int newLines_ = 0;
  bool timeShown_ = true;
  int itemHeight_ = 13;
  // Widest line laid out so far, in pixels. Measuring only what is painted keeps Append free of
  // text layout; a long line scrolled past still counts, so the horizontal range never shrinks
  // under the operator's hand.
  int widestLine_ = 0;
  // The time column's text, measured once per font: laid out on every paint, it was a tenth of
  // the paint's cost.
  mutable int timeTextWidth_ = -1;
  // Lines came or the current row moved while hidden: the scroll bar catches up on show.
  bool scrollPending_ = false;
  // A row asked to be scrolled into view while hidden.
  int revealRow_ = -1;
  // Nonzero while the list itself moves the scroll bar.
  int selfScroll_ = 0;
  // The vertical range has room to scroll, so the bar is shown.
  bool scrollNeeded_ = false;
  // The top row of what the viewport's pixels show; it trails TopRow() until SyncView.
  int paintedTop_ = 0;
  bool syncPending_ = false;
  // Set while a new line scrolls the view to the end.
  bool followScroll_ = false;
  // New lines came while the view followed and a paced catch-up was due: the view's top row is
  // the last one, and the bar moves there at the catch-up.
  bool barBehind_ = false;
  QBasicTimer pacedSync_;
  QElapsedTimer sinceSync_;
  std::vector<int> pendingRows_;
  // The rows in or near the view, laid out once each.
  QHash<int, PreparedRow> prepared_;
  QPushButton* newLinesBar_;
};

}  // namespace window
