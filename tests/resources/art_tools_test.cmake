# The configure step's search for the programs that render the art: with all
# three on PATH it goes on, and with any missing it refuses, naming each
# missing program and where it comes from. Each case runs the search with a
# PATH that holds only links to the programs the case offers.
# Run as: cmake -DCHECK_SCRIPT=<cmake/art_tools.cmake> -DWORK_DIR=<folder> -P <this file>
cmake_minimum_required(VERSION 3.20)

find_program(rsvg_convert rsvg-convert)
find_program(imagemagick NAMES magick convert-im6.q16 convert)
find_program(icotool icotool)
if(NOT rsvg_convert OR NOT imagemagick OR NOT icotool)
  message(FATAL_ERROR "This test needs rsvg-convert, ImageMagick and icotool on PATH to offer them "
                      "(tools/setup.sh installs them): ${rsvg_convert} ${imagemagick} ${icotool}")
endif()

# name | programs on PATH | part of the refusal message, empty when the search succeeds
set(cases
  "all three|rsvg-convert,convert,icotool|"
  "ImageMagick 7's magick|rsvg-convert,magick,icotool|"
  "no rsvg-convert|convert,icotool|rsvg-convert, from librsvg \\(Debian package librsvg2-bin\\)"
  "no ImageMagick|rsvg-convert,icotool|magick or convert, from ImageMagick"
  "no icotool|rsvg-convert,convert|icotool, from icoutils \\(Debian package icoutils\\)"
  "none of them||rsvg-convert, from librsvg.*ImageMagick.*icotool, from icoutils")

file(REMOVE_RECURSE "${WORK_DIR}")
set(index 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 offered)
  list(GET fields 2 refusal)
  math(EXPR index "${index} + 1")
  set(folder "${WORK_DIR}/case${index}")
  file(MAKE_DIRECTORY "${folder}")
  string(REPLACE "," ";" offered "${offered}")
  foreach(program IN LISTS offered)
    if(program STREQUAL "rsvg-convert")
      set(target "${rsvg_convert}")
    elseif(program STREQUAL "icotool")
      set(target "${icotool}")
    else()
      set(target "${imagemagick}")
    endif()
    file(CREATE_LINK "${target}" "${folder}/${program}" SYMBOLIC)
  endforeach()

  execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${folder}" ${CMAKE_COMMAND} -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(refusal STREQUAL "")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused, though every program is there: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: the search succeeded")
  elseif(NOT output MATCHES "${refusal}")
    message(FATAL_ERROR "${name}: refused without saying \"${refusal}\": ${output}")
  elseif(NOT output MATCHES "tools/setup.sh installs them")
    message(FATAL_ERROR "${name}: refused without naming tools/setup.sh: ${output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
