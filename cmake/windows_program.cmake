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
