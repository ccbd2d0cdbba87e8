// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strip chart as assistive technology sees it: a chart whose children are its eight inputs,
// each a check box named after its input, checked while its line is shown, whose value is its
// latest reading; toggling one switches the line as a click on its legend entry does. The entry
// the chart's keys act on has the focus while the chart has it.

#include <QAccessibleInterface>
#include <QObject>
#include <QString>

namespace window {

// For QAccessible::installFactory: the interface of a StripChart, null for any other object.
QAccessibleInterface* StripChartAccessibleFactory(const QString& className, QObject* object);

}  // namespace window
