# The bridge under idle and trickling connections: the page still loads and Blackout is
# answered at once, and SIGTERM still ends the run at once with every stream ended.
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_TSHARK tshark)
if(QM_E2E_TSHARK)
  add_test(NAME e2e.bridge_load
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_load.mjs
                   $<TARGET_FILE:quillmark-program>)
  set_tests_properties(e2e.bridge_load PROPERTIES LABELS e2e TIMEOUT 300)
else()
  message(STATUS "bridge load test left out: it needs tshark")
endif()
