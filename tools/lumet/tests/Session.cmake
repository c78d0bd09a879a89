# Runs one lumet session (ctest's `cmake -P` step) on a fresh data folder and session folder under
# WORK, its log in WORK/session.log. Variables:
#   PROGRAM         the program
#   ARGS            its arguments, '|'-separated (--data, --log and --png are added)
#   WORK            a folder of its own, emptied first
#   EXPECTED        the file the log must equal (optional)
#   EXPECTED_EXIT   its exit status (default 0)
#   STDERR_REGEX    a pattern its standard error must match (optional)
#   DATA_FILE       a file the session leaves, relative to WORK/data, that must equal EXPECTED_DATA
#   SECOND_ARGS     a second run on the same data and session folders ('|'-separated), after the first;
#                   its log WORK/session2.log must equal SECOND_EXPECTED
if(NOT DEFINED EXPECTED_EXIT)
  set(EXPECTED_EXIT 0)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data ${WORK}/png)  # the session folder is made by the program (private)
set(ENV{LUMET_RUNTIME_DIR} ${WORK}/run)
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROGRAM} --data ${WORK}/data --log ${WORK}/session.log --png ${WORK}/png ${args}
                RESULT_VARIABLE exit OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT 540)
if(NOT exit EQUAL EXPECTED_EXIT)
  message(FATAL_ERROR "exit status ${exit}, expected ${EXPECTED_EXIT}\nstdout:\n${stdout}\nstderr:\n${stderr}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  file(READ ${WORK}/session.log log)
  if(NOT log STREQUAL expected)
    message(FATAL_ERROR "the log differs from ${EXPECTED}\n--- expected:\n${expected}--- logged:\n${log}")
  endif()
endif()
if(DEFINED STDERR_REGEX AND NOT stderr MATCHES "${STDERR_REGEX}")
  message(FATAL_ERROR "standard error does not match '${STDERR_REGEX}':\n${stderr}")
endif()
if(DEFINED DATA_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/data/${DATA_FILE} ${EXPECTED_DATA}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${WORK}/data/${DATA_FILE} differs from ${EXPECTED_DATA}")
  endif()
endif()
if(DEFINED SECOND_ARGS)
  string(REPLACE "|" ";" args "${SECOND_ARGS}")
  execute_process(COMMAND ${PROGRAM} --data ${WORK}/data --log ${WORK}/session2.log --png ${WORK}/png ${args}
                  RESULT_VARIABLE exit OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr TIMEOUT 540)
  if(NOT exit EQUAL 0)
    message(FATAL_ERROR "second run: exit status ${exit}\nstdout:\n${stdout}\nstderr:\n${stderr}")
  endif()
  file(READ ${SECOND_EXPECTED} expected)
  file(READ ${WORK}/session2.log log)
  if(NOT log STREQUAL expected)
    message(FATAL_ERROR "the second log differs from ${SECOND_EXPECTED}\n--- expected:\n${expected}--- logged:\n${log}")
  endif()
endif()
