# Fails unless every "program|filter" pair of PAIRS (comma-separated) selects at least one test.
string(REPLACE "," ";" pairs "${PAIRS}")
set(empty)
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 program)
  list(GET parts 1 filter)
  execute_process(COMMAND ${program} --gtest_list_tests --gtest_filter=${filter}
    OUTPUT_VARIABLE listed RESULT_VARIABLE result TIMEOUT 60)
  # Listed tests are the indented lines under their suite.
  if(NOT result EQUAL 0 OR NOT listed MATCHES "\n  [A-Za-z0-9_]")
    list(APPEND empty "${filter}")
  endif()
endforeach()
if(empty)
  message(FATAL_ERROR "These slow-list filters select no test: ${empty}")
endif()
message(STATUS "every slow-list filter selects a test")
