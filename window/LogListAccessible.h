// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The log list as assistive technology sees it: a list whose items are the lines, the current
// row selected and, while the list has the focus, focused. An item's interface is made only when
// a client asks for that row, so a log of millions of lines costs nothing until it is read.

#include <QAccessibleInterface>
#include <QObject>
#include <QString>

namespace window {

// For QAccessible::installFactory: the interface of a LogList, null for any other object.
QAccessibleInterface* LogListAccessibleFactory(const QString& className, QObject* object);

}  // namespace window
