# The handle check on a small tree of its own: calls in code above platform/
# are listed with file and line and fail the check, whether called or passed;
# names in comments and anything inside platform/ are left alone, and a tree
# without such calls passes.
# Run as: cmake -DPYTHON=<python3> -DCHECK_SCRIPT=<tools/check_handles.py>
#         -DWORK_DIR=<empty folder> -P <this file>
cmake_minimum_required(VERSION 3.20)

file(REMOVE_RECURSE "${WORK_DIR}")
set(tree "${WORK_DIR}/launcher")
file(WRITE "${tree}/platform/owners.h" "inline void close(HANDLE h) { CloseHandle(h); FindClose(h); }\n")
file(WRITE "${tree}/install/clean.cpp"
     "// CloseHandle(h) in a line comment is no call\n"
     "/* nor FindClose(h)\n"
     "   nor CoTaskMemFree(p) in a block comment */\n"
     "unique_handle file(CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));\n")

function(run_check expected_status)
  execute_process(COMMAND ${PYTHON} ${CHECK_SCRIPT} ${tree} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "the handle check exited with ${status}, expected ${expected_status}:\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# a clean tree passes
run_check(0)
if(NOT output MATCHES "handles: 0 handle")
  message(FATAL_ERROR "the clean tree's summary is missing:\n${output}")
endif()

# planted calls fail it, each listed where it stands
file(WRITE "${tree}/update/planted.cpp"
     "#include \"update/planted.h\"\n"
     "\n"
     "void a(HANDLE h) { CloseHandle(h); }  // closed by hand\n"
     "/* a comment */ void b(HANDLE h) { FindClose (h); }\n"
     "auto free_text = &CoTaskMemFree;\n")
file(WRITE "${tree}/main.cpp" "int main() { return CloseHandle(GetCurrentThread()); }\n")
run_check(1)
foreach(expected "launcher/main.cpp:1: CloseHandle" "launcher/update/planted.cpp:3: CloseHandle"
                 "launcher/update/planted.cpp:4: FindClose" "launcher/update/planted.cpp:5: CoTaskMemFree"
                 "handles: 4 handle")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the handle check does not list \"${expected}\":\n${output}")
  endif()
endforeach()
