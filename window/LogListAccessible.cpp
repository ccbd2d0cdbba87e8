// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/LogListAccessible.h"

#include <QAccessibleWidget>
#include <QHash>

#include "window/ChildAccessible.h"
#include "window/LogList.h"

namespace window {

namespace {

// Presents a LogList to Qt's accessibility layer as one list object with a child object for each
// row a client has asked for. The factory at the end makes the list's interface, whose child()
// registers a row's interface on first request and finds it again by the id kept in items_. Both
// classes remember the list's Generation(): a row object turns invalid once it changes, and the
// list object drops its stored rows at the next valid child() call. Row objects keep no text or
// state of their own; they ask the list at each query.
class LogListItemAccessible : public ChildAccessible<LogList> {
 public:
  LogListItemAccessible(LogList* list, int row)
      : ChildAccessible(list), row_(row), generation_(list->Generation()) {}

  int Row() const { return row_; }

  // An item lasts until its list is cleared.
  bool isValid() const override {
    // The null test comes first, as the other two dereference owner_.
    return !owner_.isNull() && owner_->Generation() == generation_ && row_ < owner_->Count();
  }

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? owner_->Line(row_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const QRect visual = owner_->VisualRect(row_);
    // An empty rectangle is passed on without a position; state() calls the row invisible by the
    // same test.
    if (visual.isEmpty()) {
      return {};
    }
    return {owner_->viewport()->mapToGlobal(visual.topLeft()), visual.size()};
  }

  QAccessible::Role role() const override { return QAccessible::ListItem; }

  QAccessible::State state() const override {
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    state.selected = owner_->IsSelected(row_);
    state.focused = row_ == owner_->CurrentRow() && owner_->hasFocus();
    state.invisible = owner_->VisualRect(row_).isEmpty();
    return state;
  }

 private:
  int row_;
  int generation_;
};

class LogListAccessible : public QAccessibleWidget {
 public:
  explicit LogListAccessible(LogList* list)
      : QAccessibleWidget(list, QAccessible::List), generation_(list->Generation()) {}

  ~LogListAccessible() override { Forget(); }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = true;
    state.extSelectable = true;
    return state;
  }

  // The lines are the only children: the scroll bars are the list's own business, as in a list
  // box.
  int childCount() const override { return List()->Count(); }

  QAccessibleInterface* child(int index) const override {
    // childAt() and focusChild() pass their row on unchecked, so a negative one, or one past the
    // end, becomes null here.
    if (index < 0 || index >= List()->Count()) {
      return nullptr;
    }
    // This must come before the lookup: if row 5 was asked for before a clear, items_ would still
    // give its old object, whose isValid() is now false.
    if (generation_ != List()->Generation()) {
      Forget();
      generation_ = List()->Generation();
    }
    if (const auto known = items_.constFind(index); known != items_.cend()) {
      return QAccessible::accessibleInterface(*known);
    }
    auto* item = new LogListItemAccessible(List(), index);
    items_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const LogListItemAccessible*>(child);
    return item != nullptr && item->parent() == this ? item->Row() : -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    return child(List()->RowAt(List()->viewport()->mapFromGlobal(QPoint(x, y))));
  }

  QAccessibleInterface* focusChild() const override {
    return List()->hasFocus() ? child(List()->CurrentRow()) : nullptr;
  }

 private:
  LogList* List() const { return static_cast<LogList*>(widget()); }

  void Forget() const {
    for (const QAccessible::Id id : std::as_const(items_)) {
      // Qt's registry owns the registered interfaces, so they are deleted by id, not with delete.
      QAccessible::deleteAccessibleInterface(id);
    }
    items_.clear();
  }

  // Rows asked for so far, with the ids of their interfaces in Qt's registry, since the list was
  // last cleared.
  mutable QHash<int, QAccessible::Id> items_;
  mutable int generation_;
};

}  // namespace

QAccessibleInterface* LogListAccessibleFactory(const QString&, QObject* object) {
  auto* list = qobject_cast<LogList*>(object);
  return list != nullptr ? new LogListAccessible(list) : nullptr;
}

}  // namespace window
