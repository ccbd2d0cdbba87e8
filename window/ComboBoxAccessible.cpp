// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace window {

namespace {

// Describes a combo box to screen readers so that its name is spoken, falling back to the current
// text, and its list and line edit can be reached as children. Qt asks the factory below for an
// interface to a widget, and the interface then reads the live box on each query, keeping no copy
// of its state. Child 0 is the list and child 1 the line edit, which exists only while the box is
// editable; the child methods must agree on that numbering.
class ComboBoxAccessible : public QAccessibleWidget {
 public:
  explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name && !Box()->accessibleName().isEmpty()) {
      return Box()->accessibleName();
    }
    // Without a name of its own, the box gives its current text as both name and value.
    if ((kind == QAccessible::Name || kind == QAccessible::Value) &&
        !Box()->currentText().isEmpty()) {
      return Box()->currentText();
    }
    return QAccessibleWidget::text(kind);  // a buddy label's text, for an empty box's name
  }

  int childCount() const override { return Box()->isEditable() ? 2 : 1; }

  QAccessibleInterface* child(int index) const override {
    if (index == 0) {
      return QAccessible::queryAccessibleInterface(Box()->view());
    }
    if (index == 1 && Box()->isEditable()) {
      return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    }
    return nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // Matches by the object behind the interface, since that identifies the widget.
    if (child->object() == Box()->view()) {
      return 0;
    }
    return Box()->isEditable() && child->object() == Box()->lineEdit() ? 1 : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // Null unless the box is editable. The point comes in screen coordinates, so it is mapped into
    // the edit before the test.
    const QLineEdit* edit = Box()->lineEdit();
    return edit != nullptr && edit->rect().contains(edit->mapFromGlobal(QPoint(x, y))) ? child(1)
                                                                                       : nullptr;
  }

  // The box is its line edit's focus proxy, so the edit never has the focus itself; it is where
  // the typing goes all the same.
  QAccessibleInterface* focusChild() const override {
    return Box()->isEditable() ? child(1) : nullptr;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) {
      return;
    }
    // Both actions toggle the list, so a second call closes it.
    if (Box()->view()->isVisible()) {
      Box()->hidePopup();
    } else {
      Box()->showPopup();
    }
  }

 private:
  // The cast holds because the constructor accepts nothing but a QComboBox.
  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* ComboBoxAccessibleFactory(const QString&, QObject* object) {
  auto* box = qobject_cast<QComboBox*>(object);
  // Null for other objects leaves them to Qt's other factories. The cast also accepts subclasses
  // of QComboBox.
  return box != nullptr ? new ComboBoxAccessible(box) : nullptr;
}

}  // namespace

void SpeakComboBoxNames() {
  // The static's initialiser runs once, so repeated calls install one factory.
  [[maybe_unused]] static const bool installed = [] {
    QAccessible::installFactory(ComboBoxAccessibleFactory);
    return true;
  }();
}

}  // namespace window
