# Runs lumet and lumet-markup from an empty folder (ctest's `cmake -P` step), which must stay empty:
# a session that writes its settings, state and log; a `png` line without --png (the line cannot be
# done); a start with neither --data nor a home (refused, status 2); a markup window written as a PNG.
# The font cache goes to $XDG_CACHE_HOME. Variables: PROGRAM, MARKUP (lumet-markup), IMAGE (the
# program image), SCRIPTS (the folder of the scripts), WORK (emptied first).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/start ${WORK}/data ${WORK}/cache)
set(ENV{LUMET_RUNTIME_DIR} ${WORK}/run)
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)

# Runs a command in the start folder: its exit status must be `status` and its standard error match
# `pattern`; afterwards the start folder must still be empty.
function(run_from_start what status pattern)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}/start RESULT_VARIABLE exit OUTPUT_VARIABLE stdout
                  ERROR_VARIABLE stderr TIMEOUT 540)
  if(NOT exit EQUAL status)
    message(FATAL_ERROR "${what}: exit status ${exit}, expected ${status}\nstdout:\n${stdout}\nstderr:\n${stderr}")
  endif()
  if(NOT stderr MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: standard error does not match '${pattern}':\n${stderr}")
  endif()
  file(GLOB left LIST_DIRECTORIES true ${WORK}/start/* ${WORK}/start/.*)
  if(left)
    message(FATAL_ERROR "${what} wrote into the folder it started from: ${left}")
  endif()
endfunction()

run_from_start("a session" 0 ""
               ${PROGRAM} --fixture full --data ${WORK}/data --log ${WORK}/session.log
               --script ${SCRIPTS}/start-folder.script)
foreach(written data/c/ProgramData/Panorel/setting.ini data/quenlink.state session.log)
  if(NOT EXISTS ${WORK}/${written})
    message(FATAL_ERROR "the session wrote no ${written}")
  endif()
endforeach()
run_from_start("a png line without --png" 1 "start-folder-png.script:3: png needs --png DIR"
               ${PROGRAM} --fixture full --data ${WORK}/data --script ${SCRIPTS}/start-folder-png.script)
run_from_start("a start without a home" 2 "no data folder"
               ${CMAKE_COMMAND} -E env --unset=HOME --unset=XDG_DATA_HOME
               ${PROGRAM} --fixture full --script ${SCRIPTS}/start-folder.script)
run_from_start("lumet-markup" 0 "" ${MARKUP} --root ${IMAGE} --markup SampleControls --png ${WORK}/markup.png)

file(GLOB caches ${WORK}/cache/lumet/fontconfig/*)
if(NOT caches)
  message(FATAL_ERROR "no font cache in ${WORK}/cache/lumet/fontconfig (XDG_CACHE_HOME)")
endif()
