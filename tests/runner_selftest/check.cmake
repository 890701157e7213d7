# Checks golden_runner against fake_nestcheck. Run with cmake -P and
#   -DRUNNER=<golden_runner> -DFAKE=<fake_nestcheck> -DCASES_DIR=<this folder> -DWORK_DIR=<scratch>
# The runner makes its case directories under WORK_DIR (as TMPDIR), which must be empty
# again at the end. File names are passed relative to CASES_DIR so that reports are stable.

set(failures 0)
function(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR count "${failures} + 1")
  set(failures ${count} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs the runner with the given arguments; sets rc and out.
function(run_runner)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK_DIR} ${RUNNER} ${ARGN}
                  WORKING_DIRECTORY ${CASES_DIR}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(rc "${result}" PARENT_SCOPE)
  set(out "${output}" PARENT_SCOPE)
endfunction()

# Cases that must pass.
file(GLOB passing RELATIVE ${CASES_DIR} ${CASES_DIR}/*.cases)
list(REMOVE_ITEM passing must_fail.cases)
run_runner(${FAKE} ${passing})
if(NOT rc EQUAL 0 OR NOT out MATCHES "(^|\n)[1-9][0-9]* passed, 0 failed\n$")
  fail("passing cases: status ${rc}, output:\n${out}")
endif()

# Verbose mode names every passing case.
run_runner(-v ${FAKE} passing.cases)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^ok passing.cases: files are the default arguments, in order\n")
  fail("verbose run: status ${rc}, output:\n${out}")
endif()

# Cases that must fail, with the exact report.
run_runner(${FAKE} must_fail.cases)
file(READ ${CASES_DIR}/must_fail.expected expected)
if(NOT rc EQUAL 1 OR NOT out STREQUAL expected)
  fail("must_fail.cases: status ${rc}, output:\n${out}\nexpected:\n${expected}")
endif()

# Malformed files: the first line of each reads "# error: LINE: MESSAGE".
file(GLOB malformed RELATIVE ${CASES_DIR} ${CASES_DIR}/malformed/*.cases)
if(NOT malformed)
  fail("no files in malformed/")
endif()
foreach(name IN LISTS malformed)
  file(STRINGS ${CASES_DIR}/${name} first_line LIMIT_COUNT 1)
  string(REGEX REPLACE "^# error: " "" wanted "${first_line}")
  run_runner(${FAKE} ${name})
  if(NOT rc EQUAL 1 OR NOT out STREQUAL "${name}:${wanted}\n0 passed, 0 failed\n")
    fail("${name}: status ${rc}, output:\n${out}\nexpected:\n${name}:${wanted}")
  endif()
endforeach()

# A bad file does not stop the good files after it from running.
run_runner(${FAKE} malformed/no_case.cases passing.cases)
if(NOT rc EQUAL 1 OR NOT out MATCHES "^malformed/no_case.cases:1: [^\n]*\n[1-9][0-9]* passed, 0 failed\n$")
  fail("bad file then good file: status ${rc}, output:\n${out}")
endif()

# A program that cannot be started fails each case, saying why.
run_runner(${WORK_DIR}/no-such-program passing.cases)
if(NOT rc EQUAL 1 OR NOT out MATCHES "cannot run [^\n]*no-such-program: No such file or directory\n"
   OR NOT out MATCHES "\n0 passed, [1-9][0-9]* failed\n$")
  fail("missing program: status ${rc}, output:\n${out}")
endif()

# A file that cannot be read, and a usage error.
run_runner(${FAKE} no-such-file.cases)
if(NOT rc EQUAL 1 OR NOT out MATCHES "^no-such-file.cases: cannot read")
  fail("unreadable file: status ${rc}, output:\n${out}")
endif()
run_runner(${FAKE})
if(NOT rc EQUAL 2)
  fail("usage error: status ${rc}, output:\n${out}")
endif()

# Every case directory was removed.
file(GLOB leftovers ${WORK_DIR}/*)
if(leftovers)
  fail("temporary directories left behind: ${leftovers}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} runner check(s) failed")
endif()
