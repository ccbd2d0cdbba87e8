// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FocusedWheel.h"

#include <QComboBox>
#include <QEvent>

namespace window {

namespace {

class WheelOnlyWhenFocused : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) {
      return false;
    }
    // Ignored and filtered: the application hands an unaccepted wheel on to the parent.
    event->ignore();
    return true;
  }
};

}  // namespace

void TakeWheelOnlyWhenFocused(QComboBox* box) {
  box->setFocusPolicy(Qt::StrongFocus);
  box->installEventFilter(new WheelOnlyWhenFocused(box));
}

}  // namespace window
