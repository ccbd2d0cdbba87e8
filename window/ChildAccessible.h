// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>

namespace window {

// A part of a widget that a screen reader sees as a child of it (a log row, a chart's input),
// with no object or children of its own. It keeps its widget weakly: the interface may outlive
// it in Qt's cache, and isValid() must then say so.
template <class Owner>
class ChildAccessible : public QAccessibleInterface {
 public:
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return parent()->window(); }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(owner_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

 protected:
  explicit ChildAccessible(Owner* owner) : owner_(owner) {}

  QPointer<Owner> owner_;
};

}  // namespace window
