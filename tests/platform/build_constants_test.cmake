# The generated source of the build constants: the digest, the repository URL,
# host and port, the keys and the release number as given, the commit of a git checkout (empty without git or
# outside one) or the fixed commit of a test build, a date, and a file left
# alone when its text would not change.
# Run as: cmake -DCHECK_SCRIPT=<cmake/build_constants.cmake> -DSOURCE_DIR=<clone>
#         -DWORK_DIR=<empty folder> [-DGIT=<git>] -P <this file>
cmake_minimum_required(VERSION 3.20)

set(digest "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF")
set(url "https://example.test/owner/name")
set(host "example.test")
set(port "47443")
set(fixed "0123456789abcdef0123456789abcdef01234567")
string(REPEAT "0123456789ABCDEF" 8 key_one)
string(REPEAT "FEDCBA9876543210" 8 key_two)
set(keys "${key_one},${key_two}")
set(support "support@quillmar.example.org")
set(release "7")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/not_a_checkout")

# WORK_DIR may lie inside a clone (the build folder): git looks no higher.
# SOURCE_DATE_EPOCH is left out unless the caller sets date_epoch.
function(generate output source_dir git)
  set(fixed_commit "${ARGN}")
  set(date_setting --unset=SOURCE_DATE_EPOCH)
  if(DEFINED date_epoch)
    set(date_setting "SOURCE_DATE_EPOCH=${date_epoch}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "GIT_CEILING_DIRECTORIES=${WORK_DIR}" ${date_setting}
                          ${CMAKE_COMMAND} "-DSOURCE_DIR=${source_dir}" "-DOUTPUT=${output}" "-DGIT=${git}"
                          "-DUSA_DIGEST=${digest}" "-DREPOSITORY_URL=${url}" "-DREPOSITORY_HOST=${host}"
                          "-DREPOSITORY_PORT=${port}" "-DTRUSTED_KEYS=${keys}" "-DRELEASE_NUMBER=${release}"
                          "-DFIXED_COMMIT=${fixed_commit}" "-DSUPPORT_ADDRESS=${support}" -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output_text ERROR_VARIABLE output_text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the build constants step failed: ${output_text}")
  endif()
endfunction()

function(expect_line file line)
  file(READ "${file}" text)
  string(FIND "${text}" "${line}\n" at)
  if(at LESS 0)
    message(FATAL_ERROR "${file} lacks the line\n  ${line}\nit reads:\n${text}")
  endif()
endfunction()

# name | source folder | git | length of the commit | fixed commit
set(cases
  "outside a git checkout|${WORK_DIR}/not_a_checkout|${GIT}|0|"
  "without git|${SOURCE_DIR}||0|"
  "a fixed commit outside a checkout|${WORK_DIR}/not_a_checkout|${GIT}|40|${fixed}")
if(GIT)
  list(APPEND cases "in the clone|${SOURCE_DIR}|${GIT}|40|"
                    "a fixed commit in the clone|${SOURCE_DIR}|${GIT}|40|${fixed}")
endif()
set(number 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 source_dir)
  list(GET fields 2 git)
  list(GET fields 3 commit_length)
  list(GET fields 4 fixed_commit)
  math(EXPR number "${number} + 1")
  set(output "${WORK_DIR}/constants_${number}.cpp")
  generate("${output}" "${source_dir}" "${git}" "${fixed_commit}")
  expect_line("${output}" "const char expected_usa_digest[] = \"${digest}\";")
  expect_line("${output}" "const char repository_url[] = \"${url}\";")
  expect_line("${output}" "const wchar_t repository_host[] = L\"${host}\";")
  expect_line("${output}" "const unsigned short repository_port = ${port};")
  expect_line("${output}" "const char trusted_release_keys[] = \"${keys}\";")
  expect_line("${output}" "const char support_address[] = \"${support}\";")
  expect_line("${output}" "const char launcher_release_record[] = \"ProjectQuillmar-release:${release}\";")
  expect_line("${output}" "const unsigned long long launcher_release_number = ${release}ull;")
  file(READ "${output}" text)
  if(NOT text MATCHES "\nconst char launcher_commit_record\\[\\] = \"ProjectQuillmar-commit:([0-9a-f]*)\";\n")
    message(FATAL_ERROR "${name}: no launcher_commit_record line of lower-case hexadecimal digits:\n${text}")
  endif()
  string(LENGTH "${CMAKE_MATCH_1}" length)
  if(NOT length EQUAL commit_length)
    message(FATAL_ERROR "${name}: the commit has ${length} digits instead of ${commit_length}:\n${text}")
  endif()
  if(fixed_commit AND NOT CMAKE_MATCH_1 STREQUAL fixed_commit)
    message(FATAL_ERROR "${name}: the commit is not the fixed one:\n${text}")
  endif()
  if(NOT text MATCHES "launcher_build_date\\[\\] = \"[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\";")
    message(FATAL_ERROR "${name}: no YYYY-MM-DD build date:\n${text}")
  endif()
endforeach()

# The date: the commit's in a clone, so that a later build of the same commit
# gives the same text; SOURCE_DATE_EPOCH's when set (2001-02-03 04:05:06 UTC).
function(expect_date name expected)
  file(READ "${WORK_DIR}/dated.cpp" text)
  if(NOT text MATCHES "launcher_build_date\\[\\] = \"${expected}\";")
    message(FATAL_ERROR "${name}: the build date is not ${expected}:\n${text}")
  endif()
endfunction()
set(date_epoch 981173106)
generate("${WORK_DIR}/dated.cpp" "${WORK_DIR}/not_a_checkout" "${GIT}")
expect_date("SOURCE_DATE_EPOCH outside a checkout" "2001-02-03")
if(GIT)
  generate("${WORK_DIR}/dated.cpp" "${SOURCE_DIR}" "${GIT}")
  expect_date("SOURCE_DATE_EPOCH in the clone" "2001-02-03")
  # A checkout whose one commit was made on 2001-02-03 (UTC), built today.
  set(old_checkout "${WORK_DIR}/old_checkout")
  file(MAKE_DIRECTORY "${old_checkout}")
  file(WRITE "${old_checkout}/file.txt" "text\n")
  foreach(step "init -q" "add file.txt" "-c user.name=Builder -c user.email=builder@example.test commit -q -m old")
    separate_arguments(arguments UNIX_COMMAND "${step}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env GIT_CEILING_DIRECTORIES=${WORK_DIR}
                            GIT_AUTHOR_DATE=2001-02-03T23:30:00+0000 GIT_COMMITTER_DATE=2001-02-03T23:30:00+0000
                            "${GIT}" -C "${old_checkout}" ${arguments}
                    RESULT_VARIABLE status ERROR_VARIABLE error_text)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "git ${step} failed: ${error_text}")
    endif()
  endforeach()
  unset(date_epoch)
  generate("${WORK_DIR}/dated.cpp" "${old_checkout}" "${GIT}")
  expect_date("a checkout of an old commit" "2001-02-03")
endif()
unset(date_epoch)

# Unchanged text leaves the file alone, so nothing that depends on it rebuilds;
# a file whose text differs is written anew.
set(output "${WORK_DIR}/constants_1.cpp")
file(READ "${output}" generated)
execute_process(COMMAND touch -d "2001-02-03 04:05:06" "${output}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not set the time of ${output}")
endif()
generate("${output}" "${WORK_DIR}/not_a_checkout" "${GIT}")
file(TIMESTAMP "${output}" stamp "%Y-%m-%d")
if(NOT stamp STREQUAL "2001-02-03")
  message(FATAL_ERROR "a second run with the same inputs rewrote the file (its time is now ${stamp})")
endif()
file(APPEND "${output}" "// changed by hand\n")
generate("${output}" "${WORK_DIR}/not_a_checkout" "${GIT}")
file(READ "${output}" restored)
if(NOT restored STREQUAL generated)
  message(FATAL_ERROR "a file whose text differs was not written anew:\n${restored}")
endif()
