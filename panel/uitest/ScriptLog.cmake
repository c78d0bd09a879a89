# Runs a program that replays a script and compares what it prints with a checked-in log (ctest's
# `cmake -P` step of the tools' script tests). Variables:
#   PROGRAM         the program
#   ARGS            its arguments, '|'-separated
#   EXPECTED        the log its standard output must equal (optional)
#   EXPECTED_EXIT   its exit status (default 0)
#   STDERR_REGEX    a pattern its standard error must match (optional)
if(NOT DEFINED EXPECTED_EXIT)
  set(EXPECTED_EXIT 0)
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROGRAM} ${args} RESULT_VARIABLE exit OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
if(NOT exit EQUAL EXPECTED_EXIT)
  message(FATAL_ERROR "exit status ${exit}, expected ${EXPECTED_EXIT}\nstdout:\n${stdout}\nstderr:\n${stderr}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} expected)
  if(NOT stdout STREQUAL expected)
    message(FATAL_ERROR "the output differs from ${EXPECTED}\n--- expected:\n${expected}--- printed:\n${stdout}")
  endif()
endif()
if(DEFINED STDERR_REGEX AND NOT stderr MATCHES "${STDERR_REGEX}")
  message(FATAL_ERROR "standard error does not match '${STDERR_REGEX}':\n${stderr}")
endif()
