# Drives the real gamecheck executable: the demo game packed by the real package tool passes with
# no findings, a broken game fails with its findings in JSON that parses, and bad usage exits 2.
#   cmake -DTOOL=<gamecheck> -DPAKTOOL=<paktool> [-DEMULATOR=<wine>] -DSAMPLES=<samples folder> -DVERSION=<version>
#         -DWORK=<scratch folder> -P gamecheck_cli.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/demo" "${WORK}/broken/content")

function(run expect_code)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expect_code)
    message(FATAL_ERROR "${ARGN}: exit ${code}, expected ${expect_code}:\n${out}\n${err}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
endfunction()

run(0 "${TOOL}" --version)
if(NOT last_out STREQUAL "gamecheck ${VERSION}\n")
  message(FATAL_ERROR "--version printed \"${last_out}\", expected gamecheck ${VERSION}")
endif()
run(0 "${PAKTOOL}" pack "${SAMPLES}/demo" "${WORK}/demo/data.pak")
run(0 "${TOOL}" --json "${WORK}/demo")
string(JSON errors GET "${last_out}" errors)
string(JSON warnings GET "${last_out}" warnings)
string(JSON url GET "${last_out}" movie url)
string(JSON sized GET "${last_out}" geometry sizedBy)
if(NOT errors EQUAL 0 OR NOT warnings EQUAL 0 OR NOT url STREQUAL "data.pak: catch.mov" OR NOT sized STREQUAL "OSFC")
  message(FATAL_ERROR "demo: ${errors} errors, ${warnings} warnings, movie ${url}, sized by ${sized}:\n${last_out}")
endif()
run(0 "${TOOL}" "${WORK}/demo")
if(NOT last_out MATCHES "0 errors, 0 warnings")
  message(FATAL_ERROR "demo, text report:\n${last_out}")
endif()

# A misspelt statement and no movie: one warning, one error.
file(WRITE "${WORK}/broken/content/init.xml" "<game>\n  <vra name=\"x\"/>\n</game>\n")
run(0 "${PAKTOOL}" pack "${WORK}/broken/content" "${WORK}/broken/data.pak")
run(1 "${TOOL}" --json "${WORK}/broken")
string(JSON count LENGTH "${last_out}" findings)
string(JSON first GET "${last_out}" findings 0 code)
string(JSON line GET "${last_out}" findings 0 line)
string(JSON second GET "${last_out}" findings 1 code)
if(NOT count EQUAL 2 OR NOT first STREQUAL "unknown-statement" OR NOT line EQUAL 2 OR NOT second STREQUAL "no-movie")
  message(FATAL_ERROR "broken game:\n${last_out}")
endif()

run(2 "${TOOL}" --frobnicate)
run(2 "${TOOL}" "${WORK}/no such folder")
