# The program over its bridge: start `quillmark --serve`, fetch the page, call commands, capture
# what it sends, stop.
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_TSHARK tshark)
if(QM_E2E_TSHARK)
  # Its own network namespace: the packets it counts are the program's alone.
  add_test(NAME e2e.serve
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/serve.mjs $<TARGET_FILE:quillmark-program>)
  set_tests_properties(e2e.serve PROPERTIES LABELS e2e TIMEOUT 180)
else()
  message(STATUS "serve test left out: it needs tshark")
endif()
