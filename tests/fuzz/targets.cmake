# Reads targets.txt beside this file into quillmar_fuzz_targets (the names, in
# order) and, per target, quillmar_fuzz_<target>_runs and
# quillmar_fuzz_<target>_options (a list). A change of the file configures
# again.
set(quillmar_fuzz_list ${CMAKE_CURRENT_LIST_DIR}/targets.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${quillmar_fuzz_list})
file(STRINGS ${quillmar_fuzz_list} quillmar_fuzz_lines REGEX "^[a-z]")
set(quillmar_fuzz_targets)
foreach(line ${quillmar_fuzz_lines})
  string(REPLACE "|" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 4)
    message(FATAL_ERROR "${quillmar_fuzz_list}: '${line}' has ${count} fields, not 4")
  endif()
  list(GET fields 0 name)
  list(GET fields 1 quillmar_fuzz_${name}_runs)
  list(GET fields 2 options)
  string(REPLACE "," ";" quillmar_fuzz_${name}_options "${options}")
  list(APPEND quillmar_fuzz_targets ${name})
endforeach()
