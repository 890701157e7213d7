# Run by CPack on the package's staging tree, after the install and before the archive is
# made: what Debian expects of a binary package that a plain install does not need.
# The CPACK_NESTCHECK_* variables come from cmake/packaging.cmake through CPackConfig.cmake.

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docdir "${root}/${CPACK_NESTCHECK_DOCDIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()

# gzip -n: no name or time stamp inside, so that the package is reproducible.
function(gzip_to source target)
  run(gzip -9 -n -c "${source}" OUTPUT_FILE "${target}")
endfunction()

# Manual pages are shipped compressed.
file(GLOB_RECURSE pages "${root}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+$")
foreach(page IN LISTS pages)
  run(gzip -9 -n -f "${page}")
endforeach()

# The upstream changes as changelog.gz, and the package's own changelog beside them.
if(EXISTS "${docdir}/NEWS.md")
  gzip_to("${docdir}/NEWS.md" "${docdir}/changelog.gz")
  file(REMOVE "${docdir}/NEWS.md")
endif()
gzip_to("${CPACK_NESTCHECK_DEBIAN_CHANGELOG}" "${docdir}/changelog.Debian.gz")

# CPack strips the symbols; the compiler's notes in .comment go as well.
if(CPACK_NESTCHECK_STRIP)
  file(GLOB programs "${root}/bin/*")
  foreach(program IN LISTS programs)
    run("${CPACK_NESTCHECK_STRIP}" --remove-section=.comment "${program}")
  endforeach()
endif()
