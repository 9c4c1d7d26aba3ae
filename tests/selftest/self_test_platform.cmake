# Runs `tessellon --self-test` on the offscreen platform and again with
# QT_QPA_PLATFORM naming xcb and no usable display, and checks that both runs
# pass with the same count: the self-test picks its platform itself.
#   cmake -DTESSELLON=<program> -DWORK_DIR=<scratch folder> -P self_test_platform.cmake
cmake_minimum_required(VERSION 3.25)

function(run_self_test platform display result_count)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}/.config")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "HOME=${WORK_DIR}" "XDG_CONFIG_HOME=${WORK_DIR}/.config"
            "QT_QPA_PLATFORM=${platform}" ${display} "${TESSELLON}" --self-test
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "self-test with QT_QPA_PLATFORM=${platform} exited ${status}\n${out}\n${err}")
  endif()
  string(REGEX MATCH "PASS \\([0-9]+ checks\\)" count "${out}")
  if(NOT count)
    message(FATAL_ERROR "no PASS line with QT_QPA_PLATFORM=${platform}:\n${out}\n${err}")
  endif()
  set(${result_count} "${count}" PARENT_SCOPE)
endfunction()

run_self_test(offscreen --unset=DISPLAY offscreen_count)
run_self_test(xcb --unset=DISPLAY xcb_count)
run_self_test(xcb DISPLAY=:999 bogus_display_count)
if(NOT offscreen_count STREQUAL xcb_count OR NOT offscreen_count STREQUAL bogus_display_count)
  message(FATAL_ERROR "counts differ: offscreen '${offscreen_count}', xcb without a display "
                      "'${xcb_count}', xcb with a bogus display '${bogus_display_count}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
