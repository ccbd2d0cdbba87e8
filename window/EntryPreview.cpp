// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/EntryPreview.h"

#include <QLineEdit>

#include "device/HexEntry.h"

namespace window {

namespace {

// Enough to check a command by eye; a long paste shows its start, and its count says the rest.
constexpr std::size_t kBytesShown = 32;

}  // namespace

EntryPreview::EntryPreview(const QLineEdit* entry, QWidget* parent) : QLabel(parent) {
  setForegroundRole(QPalette::PlaceholderText);
  connect(entry, &QLineEdit::textChanged, this, &EntryPreview::Show);
  Show(entry->text());
}

QString EntryPreview::Describe(const QString& text) {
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

void EntryPreview::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}

void EntryPreview::Show(const QString& text) {
  full_ = Describe(text);
  setToolTip(full_);
  setAccessibleName(full_);
  setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}

}  // namespace window
