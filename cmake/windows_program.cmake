# The settings every Windows target of ours is built with, and the one helper
# that makes a target a Windows program. The top-level CMakeLists includes this
# file; libraries link quillmar_windows_settings, programs call
# quillmar_windows_program(TARGET [GUI]).

# Wide-character Windows API, the lean windows.h, no min/max macros, Windows 10;
# warnings on; one self-contained executable with no MinGW runtime DLLs beside it.
add_library(quillmar_windows_settings INTERFACE)
target_compile_definitions(quillmar_windows_settings INTERFACE
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
if(MINGW)
  target_compile_options(quillmar_windows_settings INTERFACE -Wall -Wextra)
  target_link_options(quillmar_windows_settings INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# One commit gives the same executable wherever and whenever it is built
# (tools/check_reproducible.sh): the folders of the checkout, of the build and
# of the dependency prefix are compiled in under fixed names (the file names
# of assertions and error texts), and the PE header carries no link time. The
# build date is the commit's (cmake/build_constants.cmake). The build folder
# may lie inside the checkout: GCC tries the last matching map first.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(quillmar_prefix_maps "-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND quillmar_prefix_maps "-ffile-prefix-map=${prefix}=/quillmar-deps/prefix")
  endforeach()
  list(APPEND quillmar_prefix_maps "-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/")
  target_compile_options(quillmar_windows_settings INTERFACE "$<$<COMPILE_LANGUAGE:C,CXX>:${quillmar_prefix_maps}>")
  if(MINGW)
    target_link_options(quillmar_windows_settings INTERFACE -Wl,--no-insert-timestamp)
  endif()
endif()

# A program entered through wmain or wWinMain; GUI: the Windows subsystem, no console.
function(quillmar_windows_program target)
  cmake_parse_arguments(PARSE_ARGV 1 program "GUI" "" "")
  target_link_libraries(${target} PRIVATE quillmar_windows_settings)
  if(MINGW)
    target_link_options(${target} PRIVATE -municode)
    if(program_GUI)
      target_link_options(${target} PRIVATE -mwindows)
    endif()
  endif()
endfunction()
