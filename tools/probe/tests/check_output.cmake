# Runs corvane-probe and checks what it did. Variables:
#   PROBE            the program
#   ARGS             its arguments, separated by '|'
#   EXPECTED_EXIT    the exit status it must end with (default 0)
#   EXPECTED_STDOUT  a file the output must equal
#   STDOUT_REGEX     a pattern the output must match
#   STDERR_REGEX     a pattern the error output must match
if(NOT DEFINED EXPECTED_EXIT)
  set(EXPECTED_EXIT 0)
endif()
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${PROBE} ${args} RESULT_VARIABLE exit OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT exit EQUAL EXPECTED_EXIT)
  message(FATAL_ERROR "exit status ${exit}, expected ${EXPECTED_EXIT}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECTED_STDOUT)
  file(READ ${EXPECTED_STDOUT} expected)
  if(NOT out STREQUAL expected)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/probe-actual.txt "${out}")
    execute_process(COMMAND diff -u ${EXPECTED_STDOUT} ${CMAKE_CURRENT_BINARY_DIR}/probe-actual.txt)
    message(FATAL_ERROR "the output differs from ${EXPECTED_STDOUT}")
  endif()
endif()
if(DEFINED STDOUT_REGEX AND NOT out MATCHES "${STDOUT_REGEX}")
  message(FATAL_ERROR "stdout does not match '${STDOUT_REGEX}':\n${out}")
endif()
if(DEFINED STDERR_REGEX AND NOT err MATCHES "${STDERR_REGEX}")
  message(FATAL_ERROR "stderr does not match '${STDERR_REGEX}':\n${err}")
endif()
