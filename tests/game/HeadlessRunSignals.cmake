# A script that ends a headless run without a frame limit by a signal (SIGTERM from a service
# manager or from timeout, SIGINT from Ctrl+C) sees it end as closing its window ends it: with
# status 0, and with what the program still had to say written before the end.
#
#   cmake -DPROGRAM=<program> -DASSETS=<assets folder> -DSCRATCH=<folder to spoil> -P <this file>

find_program(TIMEOUT timeout REQUIRED)

# Runs the program in `folder` and sends it `signal` a few seconds in, long after its first frames
# (a fraction of a second, even under the sanitizers); fails unless it ends with status 0 and says
# something that matches `said_pattern`. A run that does not close is killed a minute later.
function(expect_closed_run folder signal said_pattern)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ORVALIS_HOST=headless --unset=ORVALIS_HEADLESS_FRAMES
            ${TIMEOUT} --foreground --preserve-status --kill-after=60 --signal=${signal} 4
            ${PROGRAM}
    WORKING_DIRECTORY ${folder} RESULT_VARIABLE status ERROR_VARIABLE said TIMEOUT 120)
  if(NOT status STREQUAL "0" OR NOT said MATCHES "${said_pattern}")
    message(FATAL_ERROR "SIG${signal} in ${folder}: status ${status}; it said:\n${said}")
  endif()
endfunction()

expect_closed_run(${ASSETS} TERM "^$")
expect_closed_run(${ASSETS} INT "^$")

# A missing picture file: the error it leaves comes every tick, and its count is not lost.
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${ASSETS}/ DESTINATION ${SCRATCH})
file(REMOVE ${SCRATCH}/gfx/radar.dxg)
expect_closed_run(${SCRATCH} TERM
  "Listenindex[^\n]*\n  \\(the message above came [0-9]+ more times\\)\n$")
file(REMOVE_RECURSE ${SCRATCH})
