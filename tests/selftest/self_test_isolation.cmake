# Runs `tessellon --self-test` with HOME pointed at a scratch folder that holds
# a standard settings domain, and checks that the run passes (twice, with the
# same count), leaves that file byte-identical and no scratch domain behind.
#   cmake -DTESSELLON=<program> -DWORK_DIR=<scratch folder> -P self_test_isolation.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
set(defaults_dir "${WORK_DIR}/.config/tessellon/defaults")
file(MAKE_DIRECTORY "${defaults_dir}")
set(standard "${defaults_dir}/com.quendrix.Tessellon.json")
file(WRITE "${standard}"
  "{\"overlayStyle\": \"teal\", \"hudGlowRadius\": 64.0, \"navigatorShortcutPreset\": \"function\",\n"
  " \"savedLayouts\": {\"$json\": [{\"id\": \"mine\", \"name\": \"Mine\", \"config\": {\"columns\": 1}}]}}\n")
file(SHA256 "${standard}" before)

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "HOME=${WORK_DIR}" "XDG_CONFIG_HOME=${WORK_DIR}/.config"
          QT_QPA_PLATFORM=offscreen "${TESSELLON}" --self-test
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

if(NOT status EQUAL 0)
  message(FATAL_ERROR "self-test exited ${status}\n${out}\n${err}")
endif()
if(NOT out MATCHES "\\[Tessellon Self-Test\\] PASS \\([0-9]+ checks\\)\n$")
  message(FATAL_ERROR "no PASS line at the end of the output:\n${out}")
endif()
if(err MATCHES "Self-Test")
  message(FATAL_ERROR "a passing run wrote report lines to standard error:\n${err}")
endif()
string(REGEX MATCH "PASS \\([0-9]+ checks\\)" first_count "${out}")

# A second run on the same machine and state counts the same checks.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "HOME=${WORK_DIR}" "XDG_CONFIG_HOME=${WORK_DIR}/.config"
          QT_QPA_PLATFORM=offscreen "${TESSELLON}" --self-test
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "PASS \\([0-9]+ checks\\)" second_count "${out}")
if(NOT status EQUAL 0 OR NOT first_count STREQUAL second_count)
  message(FATAL_ERROR "second run differs: '${first_count}' then '${second_count}' (exit ${status})")
endif()
file(SHA256 "${standard}" after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "the standard settings domain was changed by the self-test")
endif()
file(GLOB leftovers "${defaults_dir}/com.quendrix.Tessellon.SelfTests*"
                    "${defaults_dir}/tessellon.selftest.allopenapps*")
if(leftovers)
  message(FATAL_ERROR "scratch domains left behind: ${leftovers}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
