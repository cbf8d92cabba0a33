# Where players send a problem report: an e-mail address (name@host) or an
# https:// address of a support page, or empty (the default) when the build
# names none, and the Report page then says to attach the archive to a
# support request. The launcher only shows it, inside a C string literal, so
# only the characters of such addresses pass: no spaces, quotes, backslashes
# or control characters. The top-level CMakeLists includes this file and
# checks its cache value; `cmake -DQUILLMAR_SUPPORT_ADDRESS=... -P
# cmake/support_address.cmake` checks one value on its own.
function(quillmar_check_support_address value)
  string(LENGTH "${value}" length)
  if(length EQUAL 0)
    return()
  endif()
  if(length GREATER 200)
    message(FATAL_ERROR "QUILLMAR_SUPPORT_ADDRESS may hold at most 200 characters; \"${value}\" has ${length}.")
  elseif(NOT value MATCHES "^[A-Za-z0-9._%+@:/?=&#~-]+$")
    message(FATAL_ERROR "QUILLMAR_SUPPORT_ADDRESS may hold only letters, digits and . _ % + @ : / ? = & # ~ -: \"${value}\"")
  elseif(NOT value MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$" AND
         NOT value MATCHES "^https://[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+(/.*)?$")
    message(FATAL_ERROR "QUILLMAR_SUPPORT_ADDRESS must be an e-mail address (name@host) or an https:// address: \"${value}\"")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillmar_check_support_address("${QUILLMAR_SUPPORT_ADDRESS}")
endif()
