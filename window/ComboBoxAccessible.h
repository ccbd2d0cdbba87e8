// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Combo boxes as assistive technology sees them. On Linux Qt names a combo box by the text it
// shows and leaves its label to a buddy relation, so a box given an accessible name ("Port") was
// still read out as "COM1". Here a box's accessible name, where it has one, is its name and its
// text stays its value; a box without a name is read as Qt reads it. Otherwise it behaves as
// Qt's own: its list and, when editable, its line edit are its children, and its action opens
// or closes the list.

namespace window {

// Installs the interface for every combo box of the program; later calls do nothing.
void SpeakComboBoxNames();

}  // namespace window
