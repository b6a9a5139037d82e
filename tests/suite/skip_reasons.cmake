# ctest's summary names the tests that did not run but not why. A test that
# may skip gets SKIP_REASON_FILE=${SKIP_REASON_DIR}/NAME in its environment and
# writes its reason there before it exits as skipped; before every ctest run
# skip_reasons.py --clear empties the folder, and after it skip_reasons.py
# prints what is there. A ctest started only to list the tests while the suite
# runs (suite_output's) sets SKIP_REASONS_LISTING: it clears and prints nothing.
# Needs Python3_EXECUTABLE.
set(SKIP_REASON_DIR ${CMAKE_BINARY_DIR}/Testing/skip-reasons)

function(explain_skipped_tests)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/skip_reasons.py)
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
    "set(CTEST_CUSTOM_PRE_TEST \"\\\"${Python3_EXECUTABLE}\\\" \\\"${script}\\\" --clear \\\"${SKIP_REASON_DIR}\\\"\")\n"
    "set(CTEST_CUSTOM_POST_TEST \"\\\"${Python3_EXECUTABLE}\\\" \\\"${script}\\\" \\\"${SKIP_REASON_DIR}\\\"\")\n")
endfunction()
