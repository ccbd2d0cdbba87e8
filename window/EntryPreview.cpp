// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/EntryPreview.h"

#include <QLineEdit>

#include "device/HexEntry.h"

namespace window {

namespace {

// Enough to check a command by eye, in the two lines beside Send; a long paste shows its start,
// and its count says the rest.
constexpr std::size_t kBytesShown = 8;

}  // namespace

EntryPreview::EntryPreview(QLineEdit* entry, QWidget* parent) : QLabel(parent), entry_(entry) {
  setForegroundRole(QPalette::PlaceholderText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(entry, &QLineEdit::textChanged, this, &EntryPreview::Show);
  Show(entry->text());
}

QString EntryPreview::Describe(const QString& text) {
  if (text.isEmpty()) {
    return {};  // nothing typed yet: nothing to tell
  }
  const auto bytes = device::ParseHexEntry(text.toStdString());
  if (!bytes) {
    return tr("Odd number of hex digits: Send sends nothing");
  }
  if (bytes->empty()) {
    return tr("No hex digit: Send sends nothing");
  }
  QStringList shown;
  for (std::size_t i = 0; i < std::min(bytes->size(), kBytesShown); ++i) {
    shown << QStringLiteral("%1").arg((*bytes)[i], 2, 16, QLatin1Char('0')).toUpper();
  }
  if (bytes->size() > kBytesShown) {
    shown << QStringLiteral("…");
  }
  if (bytes->size() == 1) {
    return tr("Sends 1 byte: %1").arg(shown.join(' '));
  }
  return tr("Sends %1 bytes: %2").arg(bytes->size()).arg(shown.join(' '));
}

void EntryPreview::Show(const QString& text) {
  const QString said = Describe(text);
  setText(said);
  setAccessibleName(said);
  // Where a screen reader's user types, the entry itself says it.
  entry_->setAccessibleDescription(said);
}

}  // namespace window
