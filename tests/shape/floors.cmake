# The floors of src/: each folder includes only its own headers and those of the floors
# below it, so that a file's includes tell which floor it stands on and no lower file
# reaches up. Rooms that share a floor include nothing of each other.
#
#   cmake -DSRC_DIR=path/to/src -P floors.cmake
#
# Fails, naming each line, when a file includes a header of a room on its own floor or
# above, when an include names no folder, or when a folder of src/ stands on no floor.

# From the ground up; rooms of one floor are separated by blanks.
set(FLOORS
  "bytes"            # blocks from a source, the window layer: bytes only
  "records"          # what a report is: the records, the rule table, the output, the renderer's interface, names, fingerprints
  "context"          # the run's context, the per-file state, the stack, the gate, the summary
  "reader"           # the character reader, directives, literals
  "structure"        # the rules
  "loop"             # the dispatch table, the fast loop, check_file
  "segments"         # large files in segments on other threads, the processor budget
  "files"            # several files at once on worker threads
  "formats protocol" # the output formats; the language server's messages, JSON, positions
  "lsp setup"        # the language server; what a run is set up from: options, the project file, the baseline
  "cli"              # the command line, run, the environments
)
# The public headers (include/nestcheck/) lie below every floor.
set(GROUND "nestcheck")

if(NOT SRC_DIR OR NOT IS_DIRECTORY "${SRC_DIR}")
  message(FATAL_ERROR "SRC_DIR must name the src/ folder")
endif()
get_filename_component(SRC_DIR "${SRC_DIR}" ABSOLUTE)

set(level 0)
foreach(floor IN LISTS FLOORS)
  string(REGEX REPLACE " +" ";" rooms "${floor}")
  foreach(room IN LISTS rooms)
    set(level_of_${room} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults "")
file(GLOB entries RELATIVE "${SRC_DIR}" "${SRC_DIR}/*")
foreach(entry IN LISTS entries)
  if(NOT IS_DIRECTORY "${SRC_DIR}/${entry}")
    list(APPEND faults "${entry}: stands in src/ itself, on no floor")
  elseif(NOT DEFINED level_of_${entry})
    list(APPEND faults "${entry}/: a folder on no floor (give it one in tests/shape/floors.cmake)")
  endif()
endforeach()

set(checked 0)
file(GLOB_RECURSE sources RELATIVE "${SRC_DIR}" "${SRC_DIR}/*.h" "${SRC_DIR}/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" room "${source}")
  if(NOT DEFINED level_of_${room})
    continue()  # reported above
  endif()
  file(STRINGS "${SRC_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    math(EXPR checked "${checked} + 1")
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(NOT header MATCHES "^([a-z_]+)/")
      list(APPEND faults "${source} includes \"${header}\", which names no folder")
      continue()
    endif()
    set(other "${CMAKE_MATCH_1}")
    if(other STREQUAL room OR other STREQUAL GROUND)
      continue()
    endif()
    if(NOT DEFINED level_of_${other})
      list(APPEND faults "${source} includes ${header}, of a folder on no floor")
    elseif(NOT level_of_${other} LESS level_of_${room})
      list(APPEND faults "${source} includes ${header}: ${other}/ is not below ${room}/")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " report)
  message(FATAL_ERROR "The floors of src/ are broken:\n  ${report}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "No include line found in ${SRC_DIR}: nothing was checked")
endif()
message(STATUS "${checked} include lines in ${SRC_DIR}, each of its own folder or of one below")
