# Runs scripts/package-game.sh on the samples (the demo, its add-on, the sample extension): the
# release folder holds what the player needs, gamecheck passes on it, and the zip holds the same
# files, the checksum list beside the zip checks both, the binaries go out stripped with their
# symbols beside the release, and the release plays: the movie, the add-on and the extension all
# load. A game with errors is not zipped.
#   cmake -DSCRIPT=<package-game.sh> -DDIST=<dist folder> -DSAMPLES=<samples folder>
#         -DWORK=<scratch folder> [-DEMULATOR=<wine>] [-DOBJDUMP=<objdump>] -P package_game.cmake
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

# The checksum list names every file of the release as the zip holds it, and the zip, and checks.
file(STRINGS "${WORK}/release.sha256" sums)
foreach(f ${expected})
  file(SHA256 "${WORK}/release/${f}" want)
  list(FIND sums "${want}  release/${f}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "release.sha256 lacks release/${f}:\n${sums}")
  endif()
endforeach()
file(SHA256 "${WORK}/release.zip" want)
list(FIND sums "${want}  release.zip" at)
if(at EQUAL -1)
  message(FATAL_ERROR "release.sha256 lacks the zip:\n${sums}")
endif()
execute_process(COMMAND sha256sum -c --quiet release.sha256 WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE code
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "sha256sum -c release.sha256 failed:\n${out}\n${err}")
endif()

# Stripped binaries; their symbols, named by build id, beside the release and not in it.
if(OBJDUMP)
  foreach(f player.exe sample_extension.dll)
    execute_process(COMMAND "${OBJDUMP}" -h -p "${WORK}/release/${f}" OUTPUT_VARIABLE dump)
    if(dump MATCHES "\\.debug_")
      message(FATAL_ERROR "the release's ${f} carries debug sections")
    endif()
    set(id "")
    if(dump MATCHES "RSDS signature ([0-9a-f]+)")
      set(id "${CMAKE_MATCH_1}")
    endif()
    if(id STREQUAL "" OR NOT EXISTS "${WORK}/release-symbols/${f}-${id}.debug")
      message(FATAL_ERROR "no symbols of the release's ${f} (build id '${id}') in release-symbols/")
    endif()
  endforeach()
endif()
file(GLOB_RECURSE shipped RELATIVE "${WORK}/release" "${WORK}/release/*")
foreach(f ${shipped})
  if(f MATCHES "\\.debug$")
    message(FATAL_ERROR "the release holds symbols: ${f}")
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
