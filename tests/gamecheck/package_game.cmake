# Runs scripts/package-game.sh on the samples (the demo, its add-on, the sample extension): the
# release folder holds what the player needs, gamecheck passes on it, and the zip holds the same
# files. A game with errors is not zipped.
#   cmake -DSCRIPT=<package-game.sh> -DDIST=<dist folder> -DSAMPLES=<samples folder>
#         -DWORK=<scratch folder> -P package_game.cmake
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

# No movie: gamecheck reports an error, so the release is not zipped.
file(WRITE "${WORK}/broken/content/init.xml" "<game><assign name=\"GAMENAME\" expr=\"'Broken'\"/></game>")
execute_process(COMMAND bash "${SCRIPT}" --dist "${DIST}" "${WORK}/broken" "${WORK}/broken-release"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(code EQUAL 0 OR EXISTS "${WORK}/broken-release.zip" OR NOT out MATCHES "no-movie")
  message(FATAL_ERROR "a game with errors was shipped (exit ${code}):\n${out}\n${err}")
endif()
