// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SendProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QToolButton>

namespace window {

namespace {

// The bar counts in thousandths: a byte count may pass the int a progress bar holds.
constexpr int kSteps = 1000;

}  // namespace

SendProgress::SendProgress(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), cancel_(new QToolButton(this)) {
  bar_->setRange(0, kSteps);
  bar_->setTextVisible(true);
  bar_->setAlignment(Qt::AlignCenter);
  // A tool button: narrower than a push button, which leaves the bar room for its numbers.
  cancel_->setObjectName("btnCancelSend");
  cancel_->setText(tr("Cancel"));
  cancel_->setFocusPolicy(Qt::StrongFocus);
  cancel_->setAccessibleName(tr("Cancel the send"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(bar_, 1);
  layout->addWidget(cancel_);
  connect(cancel_, &QToolButton::clicked, this, &SendProgress::CancelClicked);
  // It stands over the entry's preview, which must not show through between bar and button.
  setAutoFillBackground(true);
  hide();
}

void SendProgress::Show(std::size_t sent, std::size_t asked) {
  if (asked == 0) {
    hide();
    return;
  }
  // The bar has room for the numbers only; the words are in its tooltip.
  const QString words = tr("%1 of %n bytes sent", nullptr, static_cast<int>(asked)).arg(sent);
  bar_->setValue(static_cast<int>(static_cast<double>(sent) / static_cast<double>(asked) * kSteps));
  bar_->setFormat(tr("%1 of %2").arg(sent).arg(asked));
  bar_->setToolTip(words);
  bar_->setAccessibleName(words);
  show();
}

}  // namespace window
