# Release artefacts: one version for everything the build makes, a version resource in every
# binary we ship, and shipped binaries stripped with their symbols kept beside the build.
set(PRODUCT_NAME "Zentrova" CACHE STRING "Product name in version resources and the tools' --version")
set(PRODUCT_COPYRIGHT "Copyright (C) 2026 the Zentrova authors" CACHE STRING "Copyright line of the version resources")
set(SYMBOLS_DIR "${CMAKE_SOURCE_DIR}/build/symbols" CACHE PATH
    "Where the symbols of shipped binaries are kept (<file>-<build id>.debug)")

# base/version.h: the version as the sources see it.
configure_file("${CMAKE_SOURCE_DIR}/src/base/version.h.in" "${CMAKE_BINARY_DIR}/generated/base/version.h" @ONLY)
include_directories("${CMAKE_BINARY_DIR}/generated")

if(WIN32)
  # Line tables and function names (not local variables: they add half again to the compile time), and
  # a build id in every image, so an address from a crash maps to a source line.
  add_compile_options(-g1)
  add_link_options(-Wl,--build-id)
endif()

# The file name a target links to, from its properties as they are set now.
function(release_file_name target out_name out_base)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(file "${name}${CMAKE_EXECUTABLE_SUFFIX}")
  else()
    get_target_property(prefix ${target} PREFIX)
    if(prefix STREQUAL "prefix-NOTFOUND")
      set(prefix "${CMAKE_SHARED_LIBRARY_PREFIX}")
    endif()
    set(file "${prefix}${name}${CMAKE_SHARED_LIBRARY_SUFFIX}")
  endif()
  set(${out_name} "${file}" PARENT_SCOPE)
  set(${out_base} "${name}" PARENT_SCOPE)
endfunction()

# add_version_resource(<target> <description>): the target's version resource (Windows only).
function(add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  release_file_name(${target} VERSION_FILE_NAME name)
  if(type STREQUAL "EXECUTABLE")
    set(VERSION_FILE_TYPE VFT_APP)
  else()
    set(VERSION_FILE_TYPE VFT_DLL)
  endif()
  set(VERSION_DESCRIPTION "${description}")
  set(VERSION_INTERNAL_NAME "${name}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${CMAKE_SOURCE_DIR}/res/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# ship_binary(<target> [DESTINATION <dir>] [SYMBOLS <dir>]): after every link, the destination
# (default DIST_DIR) gets the target's file stripped, and the symbols folder (default SYMBOLS_DIR)
# its symbols, named by the file's build id. The linked file itself stays where the build put it,
# unstripped, for tests and debuggers. The shipped path is the target's SHIPPED_FILE property.
function(ship_binary target)
  cmake_parse_arguments(S "" "DESTINATION;SYMBOLS" "" ${ARGN})
  set(dir "${DIST_DIR}")
  if(S_DESTINATION)
    set(dir "${S_DESTINATION}")
  endif()
  set(symbols "${SYMBOLS_DIR}")
  if(S_SYMBOLS)
    set(symbols "${S_SYMBOLS}")
  endif()
  release_file_name(${target} file name)
  set(shipped "${dir}/${file}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBINARY=$<TARGET_FILE:${target}>" "-DSHIPPED=${shipped}"
            "-DSYMBOLS=${symbols}" "-DOBJCOPY=${CMAKE_OBJCOPY}" "-DOBJDUMP=${CMAKE_OBJDUMP}"
            "-DREADELF=${CMAKE_READELF}" -P "${CMAKE_SOURCE_DIR}/cmake/split_symbols.cmake"
    BYPRODUCTS "${shipped}"
    COMMENT "Stripping ${file} into ${dir}"
    VERBATIM)
  set_target_properties(${target} PROPERTIES SHIPPED_FILE "${shipped}")
endfunction()
