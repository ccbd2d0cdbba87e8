# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a scratch folder and checks that everything a user needs is there.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/vantorel bin/vantorel-boxsim share/applications/vantorel.desktop
        share/icons/hicolor/scalable/apps/vantorel.svg
        share/vantorel/automation/vantorel_automation.py
        share/vantorel/automation/print_inputs.py share/vantorel/automation/follow_input.py)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/vantorel.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=vantorel")
  message(FATAL_ERROR "the desktop entry starts '${exec}'")
endif()
