# After a link: the executable imports none of the delay-loaded DLLs
# (delayed_imports.cmake) directly, since a direct import would be looked
# for in the program's own folder first. Called with -DOBJDUMP=...
# -DEXECUTABLE=... -DDLLS=<names separated by semicolons>.
execute_process(COMMAND "${OBJDUMP}" -p "${EXECUTABLE}"
                OUTPUT_VARIABLE headers RESULT_VARIABLE status ERROR_VARIABLE error_text)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the imports of ${EXECUTABLE}: ${error_text}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
set(direct "")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" import "${import}")
  string(STRIP "${import}" import)
  string(TOLOWER "${import}" lower_import)
  foreach(dll IN LISTS DLLS)
    string(TOLOWER "${dll}" lower_dll)
    if(lower_import STREQUAL lower_dll)
      list(APPEND direct "${import}")
    endif()
  endforeach()
endforeach()
if(direct)
  file(REMOVE "${EXECUTABLE}")
  message(FATAL_ERROR "${EXECUTABLE} imports ${direct} directly, which Windows would look for in the "
                      "launcher's folder first: some library of the link names its import library by full "
                      "path instead of -lNAME, or links before the delay-import folder.")
endif()
