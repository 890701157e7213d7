# Installation layout and the Debian package.
#
#   cmake --install build [--prefix /usr/local]   bin/nestcheck, share/man/man1/nestcheck.1,
#                                                 share/doc/nestcheck/ (the guide, README, copyright)
#   (cd build && cpack -G DEB)                    nestcheck_<version>-<release>_<arch>.deb
#
# Only the program is installed: the checker library, the tests, the benchmarks and the
# fuzzer stay in the build tree.

include(GNUInstallDirs)

install(TARGETS nestcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/nestcheck.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/docs/diagnostics.md
              ${CMAKE_CURRENT_SOURCE_DIR}/README.md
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
set(NESTCHECK_PACKAGE_MAINTAINER "nestcheck developers <nestcheck@localhost>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")
set(NESTCHECK_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}"
    CACHE STRING "Homepage field of the Debian package (left out when empty)")

set(CPACK_PACKAGE_NAME nestcheck)
set(CPACK_PACKAGE_VENDOR "nestcheck developers")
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

# Debian ships manual pages compressed. The plain install keeps nestcheck.1 as it is;
# the package's staging tree gets it gzipped (-n: no name or time stamp, so the package
# is reproducible) right before the archive is made.
if(NOT CMAKE_VERSION VERSION_LESS 3.19)
  set(NESTCHECK_GZIP_MANPAGES "${CMAKE_CURRENT_BINARY_DIR}/cpack_gzip_manpages.cmake")
  file(WRITE "${NESTCHECK_GZIP_MANPAGES}" [=[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
]=])
  set(CPACK_PRE_BUILD_SCRIPTS "${NESTCHECK_GZIP_MANPAGES}")
endif()

set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/_CPack_Packages/")

include(CPack)
