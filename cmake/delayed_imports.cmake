# Windows' own libraries that are not KnownDLLs are loaded by the launcher
# only from System32. Windows looks for an imported DLL in the program's own
# folder first, and the launcher folder is where the game's build and players'
# graphics mods put DLLs (a d3d11.dll wrapper beside the game is common): a
# DLL there of one of these names would be loaded at every start and would
# see every update and signature check. So the launcher imports them
# delay-loaded: nothing loads them before wWinMain has limited the search to
# System32 and loaded them from there (platform/system_libraries.h), and the
# delay-load helper then finds them loaded. Delay loading covers the
# libraries' calls from SDL and Dear ImGui as well as our own, with no change
# to either. dlltool's thunk keeps the four integer argument registers, not
# xmm0-xmm3: no function of these libraries takes a floating-point argument.
#
# The top-level CMakeLists includes this file; quillmar_delayed_imports(TARGET)
# links TARGET against delay-import libraries of the names below, made once
# at configure time with dlltool from the toolchain's import libraries (every
# export, so whatever function the code calls is there), and checks after
# each link that the executable imports none of those DLLs directly.
#   `-lNAME` of any library in the link finds them first, in their own folder.

# import library | DLL it names
set(quillmar_delayed_libraries
  "d3d11|d3d11.dll"
  "d3dcompiler|D3DCOMPILER_47.dll"
  "version|VERSION.dll"
  "winmm|WINMM.dll"
  "dwmapi|dwmapi.dll"
  "winhttp|WINHTTP.dll"
  "bcrypt|bcrypt.dll")

function(quillmar_make_delayed_import_libraries folder)
  find_program(QUILLMAR_DLLTOOL NAMES ${QUILLMAR_MINGW_PREFIX}-dlltool x86_64-w64-mingw32-dlltool dlltool REQUIRED)
  find_program(QUILLMAR_NM NAMES ${QUILLMAR_MINGW_PREFIX}-nm x86_64-w64-mingw32-nm REQUIRED)
  file(MAKE_DIRECTORY "${folder}")
  foreach(entry IN LISTS quillmar_delayed_libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 name)
    list(GET entry 1 dll)
    find_library(import_library_${name} NAMES lib${name}.a ${name} NO_CACHE REQUIRED)
    execute_process(COMMAND ${QUILLMAR_NM} --defined-only "${import_library_${name}}"
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE status ERROR_VARIABLE error_text)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot list the exports of ${import_library_${name}}: ${error_text}")
    endif()
    # Each function of the import library has its pointer __imp_NAME.
    string(REGEX MATCHALL "[ \t]I __imp_[A-Za-z0-9_@?$]+" pointers "${symbols}")
    set(exports "")
    foreach(pointer IN LISTS pointers)
      string(REGEX REPLACE ".*__imp_" "" export "${pointer}")
      list(APPEND exports "${export}")
    endforeach()
    list(REMOVE_DUPLICATES exports)
    list(SORT exports)
    list(LENGTH exports count)
    if(count EQUAL 0)
      message(FATAL_ERROR "${import_library_${name}} names no function")
    endif()
    string(REPLACE ";" "\n" exports "${exports}")
    file(WRITE "${folder}/${name}.def" "LIBRARY ${dll}\nEXPORTS\n${exports}\n")
    # A fixed temporary prefix and deterministic archives: the library, and
    # so the executable, has the same bytes from every build.
    execute_process(COMMAND ${QUILLMAR_DLLTOOL} --input-def ${name}.def --dllname ${dll}
                            --output-delaylib lib${name}.a --temp-prefix ${name}_delay --deterministic-libraries
                    WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status ERROR_VARIABLE error_text)
    if(NOT status EQUAL 0 OR NOT EXISTS "${folder}/lib${name}.a")
      message(FATAL_ERROR "dlltool could not make the delay-import library of ${dll}: ${error_text}")
    endif()
  endforeach()
endfunction()

#   quillmar_delayed_imports(TARGET)
function(quillmar_delayed_imports target)
  if(NOT MINGW)
    return()
  endif()
  set(folder "${CMAKE_BINARY_DIR}/delayed-imports")
  get_property(made GLOBAL PROPERTY quillmar_delayed_imports_made)
  if(NOT made)
    quillmar_make_delayed_import_libraries("${folder}")
    set_property(GLOBAL PROPERTY quillmar_delayed_imports_made ON)
  endif()
  # Searched before the toolchain's own folder, so every -lNAME finds these.
  target_link_directories(${target} BEFORE PRIVATE "${folder}")
  set(dlls "")
  foreach(entry IN LISTS quillmar_delayed_libraries)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 1 dll)
    list(APPEND dlls "${dll}")
  endforeach()
  find_program(QUILLMAR_OBJDUMP NAMES ${QUILLMAR_MINGW_PREFIX}-objdump x86_64-w64-mingw32-objdump REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${QUILLMAR_OBJDUMP} -DEXECUTABLE=$<TARGET_FILE:${target}> "-DDLLS=${dlls}"
            -P ${CMAKE_SOURCE_DIR}/cmake/check_delayed_imports.cmake
    VERBATIM)
endfunction()
