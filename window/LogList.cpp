#include "window/LogList.h"

namespace window {

LogList::LogList(QWidget* parent) : QAbstractScrollArea(parent) {}

void LogList::Append(std::string_view line) {
  text_.append(line);
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

int LogList::Count() const { return static_cast<int>(ends_.size()); }

QString LogList::Line(int row) const {
  if (row < 0 || row >= Count()) return {};
  const std::size_t begin = row == 0 ? 0 : ends_[static_cast<std::size_t>(row) - 1];
  const std::size_t end = ends_[static_cast<std::size_t>(row)];
  return QString::fromUtf8(text_.data() + begin, static_cast<qsizetype>(end - begin));
}

void LogList::SetCurrentRow(int row) {
  if (row < 0 || row >= Count() || row == currentRow_) return;
  currentRow_ = row;
  emit CurrentRowChanged(row);
}

void LogList::SetItemHeight(int pixels) { itemHeight_ = pixels; }

}  // namespace window
