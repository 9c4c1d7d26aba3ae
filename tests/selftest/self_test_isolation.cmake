# Runs `tessellon --self-test` with HOME pointed at a scratch folder that holds
# a standard settings domain, and checks that the run passes and leaves that
# file byte-identical and no scratch domain of its own behind.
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
