// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/PortBox.h"

#include <QAbstractItemView>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QVariant>
#include <array>
#include <utility>

#include "window/FocusedWheel.h"

namespace window {

namespace {

const std::array<QString, 4> kListedPorts = {"COM1", "COM2", "COM3", "COM4"};

// The list shows an entry's label where it has one; picking the entry puts its name into the
// box, which an editable combo box takes from the edit role.
class PortModel : public QStandardItemModel {
 public:
  static constexpr int kLabelRole = Qt::UserRole;
  using QStandardItemModel::QStandardItemModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole) {
      QVariant label = QStandardItemModel::data(index, kLabelRole);
      if (label.isValid()) {
        return label;
      }
    }
    return QStandardItemModel::data(index, role);
  }
};

}  // namespace

PortBox::PortBox(PortLister listPorts, QWidget* parent)
    : QComboBox(parent), listPorts_(std::move(listPorts)) {
  setModel(new PortModel(this));
  setEditable(true);
  // A typed name is the port name as it stands, never completed to or replaced by an item.
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  TakeWheelOnlyWhenFocused(this);
  for (const QString& name : kListedPorts) {
    addItem(name);
  }
  fixedItems_ = count();
  setEditText(kListedPorts[0]);
  // The box is 80 pixels wide; a longer name is cut off on screen.
  connect(this, &QComboBox::editTextChanged, this, &QWidget::setToolTip);
  setToolTip(currentText());
}

void PortBox::showPopup() {
  if (listPorts_) {
    // Rebuilding the list must not look like an edit of the text: the link would take it as a
    // change of port.
    const QSignalBlocker blocker(this);
    const QString text = currentText();
    std::vector<std::string> listed;
    listed.reserve(static_cast<std::size_t>(fixedItems_));
    for (int i = 0; i < fixedItems_; ++i) {
      listed.push_back(itemText(i).toStdString());
    }
    clear();
    for (const PortEntry& port : listPorts_(listed)) {
      addItem(QString::fromStdString(port.name));
      const int at = count() - 1;
      if (!port.label.empty() && port.label != port.name) {
        setItemData(at, QString::fromStdString(port.label), PortModel::kLabelRole);
      }
      setItemData(at, QString::fromStdString(port.toolTip), Qt::ToolTipRole);
    }
    // The list opens on the port in use, where it is still there.
    setCurrentIndex(findData(text, Qt::EditRole));
    setEditText(text);
  }
  // As wide as the longest entry; the box itself keeps its width.
  QAbstractItemView* list = view();
  list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  QComboBox::showPopup();
}

}  // namespace window
