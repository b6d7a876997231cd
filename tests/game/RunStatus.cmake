# A script that runs the program learns from its status whether the run went wrong, and from
# standard error what went wrong.
#
#   cmake -DPROGRAM=<program> -DASSETS=<assets folder> -DSCRATCH=<folder to spoil> -P <this file>

# Runs the program in `folder` with `settings` (NAME=value ...) in an environment that names no
# display and no host otherwise; fails unless it ends with status 1 (not by a signal or a timeout
# of `seconds`) and says something that matches `why`.
function(expect_failed_run folder settings seconds why)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=ORVALIS_HOST --unset=ORVALIS_HEADLESS_FRAMES
            --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER --unset=XDG_RUNTIME_DIR
            ${settings} ${PROGRAM}
    WORKING_DIRECTORY ${folder} RESULT_VARIABLE status ERROR_VARIABLE said TIMEOUT ${seconds})
  if(NOT status EQUAL 1 OR NOT said MATCHES "${why}")
    message(FATAL_ERROR "${settings} in ${folder}: status ${status}; it said:\n${said}")
  endif()
endfunction()

# Runs the program headless with the frame limit `frames`, as a script runs it.
function(expect_failed_headless_run folder frames why)
  expect_failed_run(${folder} "ORVALIS_HOST=headless;ORVALIS_HEADLESS_FRAMES=${frames}" 120
                    "${why}")
endfunction()

# A limit that cannot be read would let the run go on for ever; it is refused in one line, also
# where a display is named and the run would not be headless.
set(refused_in_one_line "^ORVALIS_HEADLESS_FRAMES=\"abc\" is not a whole number[^\n]*\n$")
expect_failed_headless_run(${ASSETS} abc "${refused_in_one_line}")
expect_failed_headless_run(${ASSETS} -5 "ORVALIS_HEADLESS_FRAMES=\"-5\" is not a whole number")
expect_failed_run(${ASSETS} "DISPLAY=:77;ORVALIS_HEADLESS_FRAMES=abc" 120 "${refused_in_one_line}")

# A user who names a display wants a window: where none can be opened there, the run ends at once
# with one line naming what was named, the video driver when one is. Nothing answers on display
# :77.
expect_failed_run(${ASSETS} "DISPLAY=:77" 10 "^[^\n]*DISPLAY=\":77\"[^\n]*\n$")
expect_failed_run(${ASSETS} "DISPLAY=:77;SDL_VIDEODRIVER=wayland" 10
                  "^[^\n]*SDL_VIDEODRIVER=\"wayland\"[^\n]*\n$")

# A layout that cannot be set: the game presents nothing, and the host closes it.
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${ASSETS}/ DESTINATION ${SCRATCH})
file(WRITE ${SCRATCH}/aufloesung.cfg "7\n")
expect_failed_headless_run(${SCRATCH} 5 "Display mode cannot be changed.*no frame was presented")

# A missing picture file: the error it leaves comes every tick, written once and then counted, and
# the host's reason comes last, so the count stands under the error it counts.
file(WRITE ${SCRATCH}/aufloesung.cfg "0\n")
file(REMOVE ${SCRATCH}/gfx/radar.dxg)
string(CONCAT counted_under_its_error "radar.dxg[^\n]*\n[^\n]*Listenindex[^\n]*\n"
  "  \\(the message above came [0-9]+ more times\\)\nHeadless host: no frame was presented")
expect_failed_headless_run(${SCRATCH} 5 "${counted_under_its_error}")
file(REMOVE_RECURSE ${SCRATCH})
