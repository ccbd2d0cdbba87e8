// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1's side of reconnecting by itself: the Reconnect box in the connection bar, and the bar's
// note that says the link was lost and is tried again, or is back and after how long. The
// attempts are the link's own (TLDInterface::SetReconnect); the window shows them.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <algorithm>

#include "window/BarNote.h"
#include "window/Main.h"

namespace window {

namespace {

// How long "Reconnected at ..." stays, unless clicked away.
constexpr std::chrono::seconds kBackNoteShown{10};

QString TimeOfDay() {
  return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

void TForm1::BuildReconnect() {
  cbReconnect = new QCheckBox(tr("Reconnect"), Panel1);
  cbReconnect->setObjectName("cbReconnect");
  cbReconnect->setGeometry(214, 12, std::max(80, cbReconnect->sizeHint().width()), 17);
  cbReconnect->setToolTip(
      tr("When the box is lost, connect again by itself, once a second, until it answers or "
         "you click Disconnect"));
  setTabOrder(btnHelp, cbReconnect);
  connect(cbReconnect, &QCheckBox::toggled, this, &TForm1::cbReconnectClick);

  // Made before any other note of the bar, and raised when shown: it covers the automation
  // socket's note while it says something.
  lblLink = new BarNote(QString(), Panel1);
  lblLink->setObjectName("lblLink");
  lblLink->setAutoFillBackground(true);
  lblLink->hide();
  lblLink->OnClick = [this] { lblLink->hide(); };
  linkNoteTimer_ = new QTimer(this);
  linkNoteTimer_->setSingleShot(true);
  linkNoteTimer_->setInterval(kBackNoteShown);
  connect(linkNoteTimer_, &QTimer::timeout, lblLink, &QWidget::hide);
}

void TForm1::cbReconnectClick() {
  FInterface->SetReconnect(cbReconnect->isChecked());
}

void TForm1::ShowLinkLost(const QString& portBefore) {
  lostAt_ = std::chrono::steady_clock::now();
  linkNoteTimer_->stop();
  // The link follows the port's stable name where it had one.
  const QString port = PortName();
  QString text = tr("Lost contact at %1, reconnecting…").arg(TimeOfDay());
  if (port != portBefore) {
    text = tr("Lost contact at %1, reconnecting… (following %2)").arg(TimeOfDay(), port);
    cbComm->setEditText(port);  // the link's name already: it changes nothing there
  }
  lblLink->SetText(text);
  lblLink->setToolTip(text);
  lblLink->show();
  lblLink->raise();
}

void TForm1::ShowLinkBack() {
  if (!lostAt_) {
    return;
  }
  const std::chrono::duration<double> gap = std::chrono::steady_clock::now() - *lostAt_;
  lostAt_.reset();
  const QString text =
      tr("Reconnected at %1 after %2 s").arg(TimeOfDay(), QString::number(gap.count(), 'f', 1));
  lblLink->SetText(text);
  lblLink->setToolTip(text);
  lblLink->show();
  lblLink->raise();
  linkNoteTimer_->start();
}

void TForm1::HideLinkNote() {
  if (lostAt_) {
    lostAt_.reset();
    lblLink->hide();
  }
}

void TForm1::EndConnecting() {
  if (!connecting_) {
    return;
  }
  connecting_ = false;
  QApplication::restoreOverrideCursor();
  if (Tag(Button2) == 0) {
    Button2->setText("Connect");
  }
}

}  // namespace window
