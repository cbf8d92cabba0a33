# The repository URL setting as the configure step checks it: accepted only
# as https://HOST/OWNER/NAME, and then giving its host; otherwise refused with
# a message naming the fault.
# Run as: cmake -DCHECK_SCRIPT=<cmake/repository_url.cmake> -P <this file>
cmake_minimum_required(VERSION 3.20)

# name | value | host when accepted, or part of the refusal message
set(cases
  "the project's form|https://github.com/owner/name|host: github.com"
  "dots, dashes and underscores|https://github.com/my-org_2/project.quillmar|host: github.com"
  "another host|https://git.example.org/owner/name|host: git.example.org"
  "trailing slash|https://github.com/owner/name/|must not end in a slash"
  "plain http|http://github.com/owner/name|must begin with https://"
  "no scheme|github.com/owner/name|must begin with https://"
  "ending in .git|https://github.com/owner/name.git|must not end in .git"
  "owner only|https://github.com/owner|must have the form"
  "a deeper path|https://github.com/owner/name/tree|must have the form"
  "a blank inside|https://github.com/owner/my name|must have the form"
  "a quote inside|https://github.com/owner/na\"me|must have the form"
  "a port|https://github.com:443/owner/name|must have the form"
  "empty||must begin with https://")

foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 value)
  list(GET fields 2 outcome)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DQUILLMAR_REPOSITORY_URL=${value}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(outcome MATCHES "^host: ")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: refused, but it is a valid repository URL: ${output}")
    elseif(NOT output MATCHES "repository ${outcome}( |$)")
      message(FATAL_ERROR "${name}: expected \"${outcome}\", got: ${output}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${name}: \"${value}\" was accepted")
  elseif(NOT output MATCHES "${outcome}")
    message(FATAL_ERROR "${name}: refused without saying \"${outcome}\": ${output}")
  endif()
endforeach()
