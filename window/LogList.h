#pragma once

// The "Log" page's list: a single-selection list box of text lines that only ever grows.
//
// A program that runs for a day logs millions of lines (a changing sensor value gives one every
// 20 ms), and every stock item view re-lays out all its rows when one is added and the new last
// one is selected, so each append costs more the longer the program has run. This view keeps the
// lines in one byte store with end offsets, gives every row the same height and paints only the
// rows in sight, so an append costs the same at a thousand lines as at millions.

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace window {

class LogList : public QAbstractScrollArea {
  Q_OBJECT

 public:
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

 signals:
  void CurrentRowChanged(int row);

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;  // offset just past each line in text_
  int currentRow_ = -1;
  int itemHeight_ = 13;
};

}  // namespace window
