# Runs scripts/package-game.sh on the samples (the demo, its add-on, the sample extension): the
# release folder holds what the player needs, gamecheck passes on it, and the zip holds the same
# files, and the release plays: the movie, the add-on and the extension all load. A game with errors
# is not zipped.
#   cmake -DSCRIPT=<package-game.sh> -DDIST=<dist folder> -DSAMPLES=<samples folder>
#         -DWORK=<scratch folder> [-DEMULATOR=<wine>] -P package_game.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND bash "${SCRIPT}" --dist "${DIST}" "${SAMPLES}" "${WORK}/release"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "package-game.sh on the samples: exit ${code}\n${out}\n${err}")
endif()
if(NOT out MATCHES "0 errors, 0 warnings")
  message(FATAL_ERROR "gamecheck did not pass the release folder cleanly:\n${out}")
endif()
set(expected player.exe data.pak Addons/bonus.ulm sample_extension.dll)
foreach(f ${expected})
  if(NOT EXISTS "${WORK}/release/${f}")
    message(FATAL_ERROR "release folder lacks ${f}")
  endif()
endforeach()
file(ARCHIVE_EXTRACT INPUT "${WORK}/release.zip" DESTINATION "${WORK}/unzipped")
foreach(f ${expected})
  file(SHA256 "${WORK}/release/${f}" want)
  file(SHA256 "${WORK}/unzipped/release/${f}" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "the zip's ${f} differs from the release folder's")
  endif()
endforeach()

# The release plays: the end-to-end driver starts its player, waits for the window, lets it play a
# few seconds and closes it; our movie runtime's trace shows what the player loaded.
set(trace "${WORK}/trace.txt")
string(REPLACE "/" "\\" trace_win "Z:${trace}")
execute_process(COMMAND ${EMULATOR} "${DIST}/test/driver.exe" "release\\player.exe" release
                        env "MOVIE_TRACE=${trace_win}" window 30000 sleep 3000 close exit 20000
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT code EQUAL 0 OR NOT out MATCHES "exit code=0")
  message(FATAL_ERROR "the release did not play and close cleanly (driver exit ${code}):\n${out}")
endif()
file(READ "${trace}" played)
foreach(line "stream url=[^\n]*/data.pak/end_of_story/catch.mov " "trace bonus add-on loaded"
             "stub GetVariable name=greeter value=Greeter_")
  if(NOT played MATCHES "${line}")
    message(FATAL_ERROR "the release's trace lacks \"${line}\":\n${played}")
  endif()
endforeach()

# No movie: gamecheck reports an error, so the release is not zipped.
file(WRITE "${WORK}/broken/content/init.xml" "<game><assign name=\"GAMENAME\" expr=\"'Broken'\"/></game>")
execute_process(COMMAND bash "${SCRIPT}" --dist "${DIST}" "${WORK}/broken" "${WORK}/broken-release"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0 OR EXISTS "${WORK}/broken-release.zip" OR NOT out MATCHES "no-movie")
  message(FATAL_ERROR "a game with errors was shipped (exit ${code}):\n${out}\n${err}")
endif()
