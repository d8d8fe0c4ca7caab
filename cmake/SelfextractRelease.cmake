# This version's release date, read from the Debian changelog's first entry,
# whose version must be the project's: one place says when a version was
# made, for the man pages and the Debian package alike, and builds stay
# reproducible.
set(SELFEXTRACT_CHANGELOG ${PROJECT_SOURCE_DIR}/docs/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${SELFEXTRACT_CHANGELOG})
file(STRINGS ${SELFEXTRACT_CHANGELOG} _release_head LIMIT_COUNT 1)
if(NOT _release_head MATCHES "^selfextract \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/debian/changelog: its first entry is not version "
                      "${PROJECT_VERSION}: ${_release_head}")
endif()
file(STRINGS ${SELFEXTRACT_CHANGELOG} _release_trailer
     REGEX "^ -- .*  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ ")
list(GET _release_trailer 0 _release_trailer)
string(REGEX MATCH ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) " _ "${_release_trailer}")
set(_release_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _release_months "${CMAKE_MATCH_2}" _release_month)
math(EXPR _release_month "${_release_month} + 1" OUTPUT_FORMAT DECIMAL)
if(_release_month LESS 10)
  set(_release_month "0${_release_month}")
endif()
set(_release_day "${CMAKE_MATCH_1}")
if(_release_day LESS 10)
  set(_release_day "0${_release_day}")
endif()
set(SELFEXTRACT_RELEASE_DATE "${CMAKE_MATCH_3}-${_release_month}-${_release_day}")
