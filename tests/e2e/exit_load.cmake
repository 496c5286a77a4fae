# SIGTERM under load: 64 clients keep commands queued against a 500-fixture rig with a chase on;
# the exit must go ahead of them all. Alone on the machine: it measures how soon the streams end.
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_TSHARK tshark)
if(QM_E2E_TSHARK)
  add_test(NAME e2e.exit_load
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/exit_load.mjs
                   $<TARGET_FILE:quillmark-program>)
  set_tests_properties(e2e.exit_load PROPERTIES LABELS e2e TIMEOUT 600 RUN_SERIAL TRUE)
else()
  message(STATUS "exit load test left out: it needs tshark")
endif()
