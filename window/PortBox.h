// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The connection bar's port box. Editable: its text is the port the link opens, typed or picked.
// Its own four names come first, then the ports the system has, looked up again each time the
// list is opened; rebuilding the list never looks like an edit of the text. The list is as wide
// as its longest entry and shows an entry's label where it has one; each entry and the box itself
// tell the whole name in a tooltip. The wheel picks another port only while the box has the
// keyboard focus: a stray notch would drop a live link.

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

namespace window {

// One entry of the port box's list.
struct PortEntry {
  std::string name;     // what picking it puts in the box: a name the link opens
  std::string label;    // what the list shows; empty: the name
  std::string toolTip;  // the full path and what the system knows of the port
};
// The port box's list: the names given, in their order, then the other ports the system has.
using PortLister = std::function<std::vector<PortEntry>(const std::vector<std::string>& listed)>;

class PortBox : public QComboBox {
  Q_OBJECT

 public:
  PortBox(PortLister listPorts, QWidget* parent);
  void showPopup() override;

 private:
  PortLister listPorts_;
  int fixedItems_ = 0;
};

}  // namespace window
