# Drives the real paktool executable: pack, cat (byte for byte on standard output), verify, and
# the exit codes of a corrupt package and bad usage.
#   cmake -DTOOL=<paktool> [-DEMULATOR=<wine>] -DWORK=<scratch folder> -P paktool_cli.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/game/sub")
# Line feeds and a carriage return: a text-mode standard output would change them.
string(ASCII 10 13 10 26 9 bytes)
file(WRITE "${WORK}/game/sub/lines.bin" "a${bytes}b\n")
file(WRITE "${WORK}/game/init.xml" "<init/>")

function(run expect_code)
  execute_process(COMMAND ${EMULATOR} "${TOOL}" ${ARGN}
    RESULT_VARIABLE code OUTPUT_FILE "${WORK}/stdout" ERROR_VARIABLE err)
  if(NOT code EQUAL expect_code)
    message(FATAL_ERROR "paktool ${ARGN}: exit ${code}, expected ${expect_code}: ${err}")
  endif()
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

run(0 pack "${WORK}/game" "${WORK}/game.pak")
run(0 cat "${WORK}/game.pak" sub/lines.bin)
file(SHA256 "${WORK}/stdout" got)
file(SHA256 "${WORK}/game/sub/lines.bin" want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "cat changed the bytes of sub/lines.bin")
endif()
run(0 verify "${WORK}/game.pak")
run(1 verify --key Wrong1 "${WORK}/game.pak")
if(NOT last_err MATCHES "does not extract")
  message(FATAL_ERROR "wrong key not named: ${last_err}")
endif()
file(WRITE "${WORK}/bad.pak" "PK not a package")
run(1 list "${WORK}/bad.pak")
if(NOT last_err MATCHES "not a package")
  message(FATAL_ERROR "bad magic not named: ${last_err}")
endif()
run(2 frobnicate)
run(0 --help)
