# The project's source repository on GitHub, which the rebuild clones and
# whose releases the launcher updates from: https://HOST/OWNER/NAME, with no
# trailing slash and no ".git" (the clone adds it). The top-level CMakeLists
# includes this file, checks its cache value and takes the host from it;
# `cmake -DQUILLMAR_REPOSITORY_URL=... -P cmake/repository_url.cmake` checks
# one value on its own.
function(quillmar_check_repository_url value host_variable)
  if(NOT value MATCHES "^https://")
    message(FATAL_ERROR "QUILLMAR_REPOSITORY_URL must begin with https://: \"${value}\"")
  elseif(value MATCHES "/$")
    message(FATAL_ERROR "QUILLMAR_REPOSITORY_URL must not end in a slash: \"${value}\"")
  elseif(value MATCHES "\\.git$")
    message(FATAL_ERROR "QUILLMAR_REPOSITORY_URL must not end in .git, which the launcher adds for cloning: \"${value}\"")
  elseif(NOT value MATCHES "^https://([A-Za-z0-9.-]+)/[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+$")
    message(FATAL_ERROR "QUILLMAR_REPOSITORY_URL must have the form https://HOST/OWNER/NAME: \"${value}\"")
  endif()
  set(${host_variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_check_repository_url("${QUILLMAR_REPOSITORY_URL}" host)
  message(STATUS "repository host: ${host}")
endif()
