# Installation layout and the Debian package.
#
#   cmake --install build [--prefix /usr/local]   bin/nestcheck, share/man/man1/nestcheck.1,
#                                                 share/doc/nestcheck/ (guide, README, NEWS, copyright)
#   (cd build && cpack -G DEB)                    nestcheck_<version>-<release>_<arch>.deb
#
# Only the program is installed: the checker library, the tests, the benchmarks and the
# fuzzer stay in the build tree.

include(GNUInstallDirs)

# The program's global offset table read-only once it has started (relro with bindnow),
# as Debian's hardening asks. With the C++ runtime linked in, the program imports few symbols, and binding
# them all at start-up costs nothing measurable.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now)
check_cxx_source_compiles("int main() { return 0; }" NESTCHECK_HAVE_BINDNOW)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(NESTCHECK_HAVE_BINDNOW)
  target_link_options(nestcheck PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

install(TARGETS nestcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page's title line names the version of the project.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/nestcheck.1.in
               ${CMAKE_CURRENT_BINARY_DIR}/nestcheck.1 @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/nestcheck.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/diagnostics.md
              ${CMAKE_CURRENT_SOURCE_DIR}/README.md
              ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        OPTIONAL)

# The licence in Debian's machine-readable copyright format, made from LICENSE so that
# the text exists once. Its terms are those Debian calls Expat.
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE nestcheck_licence)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" nestcheck_holder "${nestcheck_licence}")
set(nestcheck_holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\nPermission" "Permission" nestcheck_terms "${nestcheck_licence}")
string(STRIP "${nestcheck_terms}" nestcheck_terms)
string(REGEX REPLACE "\n\n" "\n.\n" nestcheck_terms "${nestcheck_terms}")
string(REGEX REPLACE "\n" "\n " nestcheck_terms "${nestcheck_terms}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: nestcheck
Comment: Expat is this format's name for the MIT licence.
 The program links the C++ runtime of GCC statically; the GCC Runtime Library
 Exception to that runtime's licence allows this under any terms.

Files: *
Copyright: ${nestcheck_holder}
License: Expat
 ${nestcheck_terms}
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Package metadata. The maintainer can be set at configure time for a release:
#   cmake -DNESTCHECK_PACKAGE_MAINTAINER="Name <address>" ...
# The default names no one who reads mail (example.org is reserved for examples); a
# release sets a real one.
set(NESTCHECK_PACKAGE_MAINTAINER "The nestcheck authors <nestcheck@example.org>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")
# Build directories made before hold the former default, which lintian refuses.
if(NESTCHECK_PACKAGE_MAINTAINER STREQUAL "nestcheck developers <nestcheck@localhost>")
  set(NESTCHECK_PACKAGE_MAINTAINER "The nestcheck authors <nestcheck@example.org>"
      CACHE STRING "Maintainer field of the Debian package: Name <address>" FORCE)
endif()
set(NESTCHECK_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}"
    CACHE STRING "Homepage field of the Debian package (left out when empty)")

set(CPACK_PACKAGE_NAME nestcheck)
set(CPACK_PACKAGE_VENDOR "The nestcheck authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NESTCHECK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "structural checker for C source text")
set(CPACK_PACKAGE_DESCRIPTION
"nestcheck reads C source files and reports braces, brackets and parentheses
that do not balance or whose closing line is indented differently from the
opening line, unclosed and nested comments, malformed character constants,
string literals that run past the end of a line, assignments in if and while
conditions, and else clauses that bind to the wrong if judging by the
indentation.
It is a lexical checker: it does not parse C or run the preprocessor, and it
uses the indentation of each line as its evidence.")
set(CPACK_STRIP_FILES ON)
# Directories in the package are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NESTCHECK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends: computed by dpkg-shlibdeps (from dpkg-dev) from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NESTCHECK_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NESTCHECK_PACKAGE_HOMEPAGE}")
endif()

# The package's own changelog: an entry for each version NEWS.md names, newest first, with
# the date its heading gives. A version without a date (the one in progress) gets the
# time of configure, or SOURCE_DATE_EPOCH when that is set (string(TIMESTAMP) reads it),
# so that a package can be rebuilt byte for byte.
function(nestcheck_changelog_date out iso_date)
  # Day of the week by Sakamoto's method, for the RFC 5322 form Debian's changelog wants.
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" ignored "${iso_date}")
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  list(GET nestcheck_weekdays ${weekday} day_name)
  list(GET nestcheck_months ${index} month_name)
  string(REGEX MATCH "^[0-9]+" year "${iso_date}")
  set(${out} "${day_name}, ${d} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
set(nestcheck_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(nestcheck_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md nestcheck_news_versions REGEX "^## [0-9]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/NEWS.md)
set(nestcheck_changelog "")
foreach(heading IN LISTS nestcheck_news_versions)
  string(REGEX MATCH "^## ([0-9][0-9.]*)" ignored "${heading}")
  set(version ${CMAKE_MATCH_1})
  # Earlier versions were packaged once each.
  set(release 1)
  if(version VERSION_EQUAL PROJECT_VERSION)
    set(release ${CPACK_DEBIAN_PACKAGE_RELEASE})
  endif()
  if(heading MATCHES "\\(([0-9]+-[0-9]+-[0-9]+)\\)")
    nestcheck_changelog_date(date ${CMAKE_MATCH_1})
  else()
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  endif()
  string(APPEND nestcheck_changelog
"nestcheck (${version}-${release}) unstable; urgency=medium

  * Package of nestcheck ${version}, made with CPack from its source tree.
    What the version brought is in changelog.gz, beside this file.

 -- ${NESTCHECK_PACKAGE_MAINTAINER}  ${date}

")
endforeach()
string(STRIP "${nestcheck_changelog}" nestcheck_changelog)
set(CPACK_NESTCHECK_DEBIAN_CHANGELOG "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian")
file(WRITE "${CPACK_NESTCHECK_DEBIAN_CHANGELOG}" "${nestcheck_changelog}\n")

# Compressed manual page and changelogs, the binary without .comment: done on the staging
# tree (cmake/package_staging.cmake), so that a plain install keeps its files as they are.
set(CPACK_NESTCHECK_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_NESTCHECK_STRIP "${CMAKE_STRIP}")
if(NOT CMAKE_VERSION VERSION_LESS 3.19)
  set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/package_staging.cmake")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/_CPack_Packages/")

include(CPack)
