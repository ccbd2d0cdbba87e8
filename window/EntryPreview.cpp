// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/EntryPreview.h"

#include <QLineEdit>
#include <algorithm>
#include <span>

#include "device/HexEntry.h"
#include "window/LogText.h"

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
  // The bytes as the log's sent line writes them.
  QString shown = QString::fromStdString(
      SentText(std::span(*bytes).first(std::min(bytes->size(), kBytesShown))));
  if (bytes->size() > kBytesShown) {
    shown += QStringLiteral(" …");
  }
  if (bytes->size() == 1) {
    return tr("Sends 1 byte: %1").arg(shown);
  }
  return tr("Sends %1 bytes: %2").arg(bytes->size()).arg(shown);
}

void EntryPreview::Show(const QString& text) {
  const QString said = Describe(text);
  setText(said);
  setAccessibleName(said);
  // Where a screen reader's user types, the entry itself says it.
  entry_->setAccessibleDescription(said);
}

}  // namespace window
