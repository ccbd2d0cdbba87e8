# SPDX-License-Identifier: GPL-3.0-or-later
# The warnings of the project's own targets, as one interface target that each of them links
# PRIVATE: `target_link_libraries(NAME PRIVATE vantorel::warnings)`. Third-party headers come in
# as system headers.
add_library(vantorel_warnings INTERFACE)
add_library(vantorel::warnings ALIAS vantorel_warnings)
if(MSVC)
  target_compile_options(vantorel_warnings INTERFACE /W4 /permissive- $<$<BOOL:${VANTOREL_WERROR}>:/WX>)
else()
  target_compile_options(vantorel_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
    $<$<BOOL:${VANTOREL_WERROR}>:-Werror>)
endif()
