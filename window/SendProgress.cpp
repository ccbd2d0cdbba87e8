// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SendProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

namespace window {

namespace {

// The bar counts in thousandths: a byte count may pass the int a progress bar holds.
constexpr int kSteps = 1000;

}  // namespace

SendProgress::SendProgress(QWidget* parent)
    : QWidget(parent), bar_(new QProgressBar(this)), cancel_(new QPushButton(tr("Cancel"), this)) {
  bar_->setRange(0, kSteps);
  bar_->setTextVisible(true);
  cancel_->setObjectName("btnCancelSend");
  cancel_->setAutoDefault(false);
  cancel_->setAccessibleName(tr("Cancel the send"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(bar_, 1);
  layout->addWidget(cancel_);
  connect(cancel_, &QPushButton::clicked, this, &SendProgress::CancelClicked);
  hide();
}

void SendProgress::Show(std::size_t sent, std::size_t asked) {
  if (asked == 0) {
    hide();
    return;
  }
  const QString text = tr("%1 of %2 bytes sent").arg(sent).arg(asked);
  bar_->setValue(static_cast<int>(static_cast<double>(sent) / static_cast<double>(asked) * kSteps));
  bar_->setFormat(text);
  bar_->setToolTip(text);
  bar_->setAccessibleName(text);
  show();
}

}  // namespace window
