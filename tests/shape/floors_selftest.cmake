# The floors check against a small tree with one fault of each kind (upward/): it must
# fail, name each fault, and name nothing that is allowed.
#
#   cmake -DCHECK=floors.cmake -DTREE=upward -P floors_selftest.cmake

execute_process(COMMAND "${CMAKE_COMMAND}" -DSRC_DIR=${TREE} -P "${CHECK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with faults:\n${out}")
endif()
foreach(expected
    "context/low.h includes cli/high.h: cli/ is not below context/"
    "formats/side.h includes lsp/side.h: lsp/ is not below formats/"
    "reader/bare.h includes \"low.h\", which names no folder"
    "attic/: a folder on no floor")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say \"${expected}\":\n${out}")
  endif()
endforeach()
foreach(allowed "cli/high.h includes" "lsp/side.h includes")
  string(FIND "${out}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named an allowed include (${allowed}):\n${out}")
  endif()
endforeach()
message(STATUS "every fault of upward/ named, nothing allowed named")
