# ctest's summary names the tests that did not run but not why. A test that
# may skip gets SKIP_REASON_FILE=${SKIP_REASON_DIR}/NAME in its environment and
# writes its reason there before it exits as skipped; before every ctest run
# the folder is emptied, and after it skip_reasons.py prints what is there.
# Needs Python3_EXECUTABLE.
set(SKIP_REASON_DIR ${CMAKE_BINARY_DIR}/Testing/skip-reasons)

function(explain_skipped_tests)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/skip_reasons.py)
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
    "set(CTEST_CUSTOM_PRE_TEST \"\\\"${CMAKE_COMMAND}\\\" -E rm -rf \\\"${SKIP_REASON_DIR}\\\"\")\n"
    "set(CTEST_CUSTOM_POST_TEST \"\\\"${Python3_EXECUTABLE}\\\" \\\"${script}\\\" \\\"${SKIP_REASON_DIR}\\\"\")\n")
endfunction()
