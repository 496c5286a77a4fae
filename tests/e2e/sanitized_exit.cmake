# The sanitizer build's program over its bridge, ended by SIGTERM: its exit runs the leak check.
# A unit test of that build, since CI runs only the unit tests there.
if(QM_SANITIZE)
  find_program(QM_E2E_NODE node REQUIRED)
  add_test(NAME sanitized_exit
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sanitized_exit.mjs
                   $<TARGET_FILE:quillmark-program>)
  set_tests_properties(sanitized_exit PROPERTIES LABELS unit TIMEOUT 120)
endif()
