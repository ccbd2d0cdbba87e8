# SPDX-License-Identifier: GPL-3.0-or-later
# The help window's text: the README from its tour up to its section on installing, so that the
# program's help and the README never differ. Run as: cmake -DREADME=... -DOUT=... -P HelpTour.cmake
file(READ "${README}" text)
string(FIND "${text}" "\n## A short tour" from)
string(FIND "${text}" "\n## Installing" to)
if(from EQUAL -1 OR to EQUAL -1 OR to LESS from)
  message(FATAL_ERROR "${README} has no tour followed by a section on installing")
endif()
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${text}" ${from} ${length} tour)
file(WRITE "${OUT}" "# Vantorel\n${tour}")
