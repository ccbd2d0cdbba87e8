# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree into a scratch folder and checks that everything a user needs is there.
# Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DMAINTAINER=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/vantorel bin/vantorel-boxsim share/applications/vantorel.desktop
        share/icons/hicolor/scalable/apps/vantorel.svg share/man/man1/vantorel.1.gz
        share/man/man1/vantorel-boxsim.1.gz share/doc/vantorel/changelog.gz
        share/doc/vantorel/copyright share/vantorel/automation/vantorel_automation.py
        share/vantorel/automation/print_inputs.py share/vantorel/automation/follow_input.py)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/vantorel.desktop" exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=vantorel")
  message(FATAL_ERROR "the desktop entry starts '${exec}'")
endif()

# The text of a gzipped file; fails unless it is one.
function(gunzip path out)
  execute_process(COMMAND gzip -dc "${PREFIX}/${path}" RESULT_VARIABLE result
                  OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${path} is not gzipped: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The changelog names this version first and is signed by the package's maintainer: the package
# would otherwise claim a version or a maintainer that its own history does not.
gunzip(share/doc/vantorel/changelog.gz changelog)
string(REGEX MATCH "^vantorel \\(([^)]*)\\)" first "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the changelog's latest entry is '${first}', the project is ${VERSION}")
endif()
string(REGEX MATCH "\n -- ([^\n]*>)  " signed "${changelog}")
if(NOT CMAKE_MATCH_1 STREQUAL MAINTAINER)
  message(FATAL_ERROR "the changelog is signed '${CMAKE_MATCH_1}', the maintainer is ${MAINTAINER}")
endif()

file(READ "${PREFIX}/share/doc/vantorel/copyright" copyright)
foreach(field "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
        "License: GPL-3.0-or-later")
  string(FIND "${copyright}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the copyright file lacks '${field}'")
  endif()
endforeach()

# Each manual page is the program's, of this version, and tells every option its --help lists.
foreach(program vantorel vantorel-boxsim)
  gunzip(share/man/man1/${program}.1.gz page)
  string(TOUPPER "${program}" title)
  string(REGEX MATCH "\n\\.TH \"?${title}\"? \"?1\"? [^\n]*${VERSION}" heading "\n${page}")
  if(heading STREQUAL "")
    message(FATAL_ERROR "${program}.1 is not the page of ${program} ${VERSION}")
  endif()
  execute_process(COMMAND "${PREFIX}/bin/${program}" --help OUTPUT_VARIABLE help
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} --help failed: ${result}")
  endif()
  string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
  list(REMOVE_DUPLICATES options)
  foreach(option ${options})
    string(REPLACE "-" "\\-" escaped "${option}")
    string(FIND "${page}" "${escaped}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${program}.1 does not tell ${option}, which its --help lists")
    endif()
  endforeach()
endforeach()
