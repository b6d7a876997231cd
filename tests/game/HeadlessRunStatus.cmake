# A script that runs the program headless learns from its status whether the run went wrong, and
# from standard error what went wrong.
#
#   cmake -DPROGRAM=<program> -DASSETS=<assets folder> -DSCRATCH=<folder to spoil> -P <this file>

# Runs the program in `folder` with the frame limit `frames`; fails unless it ends with a
# failure status (not by a signal or a timeout) and says something that matches `why`.
function(expect_failed_run folder frames why)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ORVALIS_HOST=headless ORVALIS_HEADLESS_FRAMES=${frames}
            ${PROGRAM}
    WORKING_DIRECTORY ${folder} RESULT_VARIABLE status ERROR_VARIABLE said TIMEOUT 120)
  if(NOT status MATCHES "^[0-9]+$" OR status EQUAL 0 OR NOT said MATCHES "${why}")
    message(FATAL_ERROR
      "ORVALIS_HEADLESS_FRAMES=${frames} in ${folder}: status ${status}; it said:\n${said}")
  endif()
endfunction()

# A limit that cannot be read would let the run go on for ever.
expect_failed_run(${ASSETS} abc "ORVALIS_HEADLESS_FRAMES=\"abc\" is not a whole number")
expect_failed_run(${ASSETS} -5 "ORVALIS_HEADLESS_FRAMES=\"-5\" is not a whole number")

# A layout that cannot be set: the game presents nothing, and the host closes it.
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${ASSETS}/ DESTINATION ${SCRATCH})
file(WRITE ${SCRATCH}/aufloesung.cfg "7\n")
expect_failed_run(${SCRATCH} 5 "Display mode cannot be changed.*no frame was presented")

# A missing picture file: the error it leaves comes every tick, written once and then counted, and
# the host's reason comes last, so the count stands under the error it counts.
file(WRITE ${SCRATCH}/aufloesung.cfg "0\n")
file(REMOVE ${SCRATCH}/gfx/radar.dxg)
string(CONCAT counted_under_its_error "radar.dxg[^\n]*\n[^\n]*Listenindex[^\n]*\n"
  "  \\(the message above came [0-9]+ more times\\)\nHeadless host: no frame was presented")
expect_failed_run(${SCRATCH} 5 "${counted_under_its_error}")
file(REMOVE_RECURSE ${SCRATCH})
