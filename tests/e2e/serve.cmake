# The program over its bridge: start `quillmark --serve`, fetch the page, call a command, stop.
find_program(QM_E2E_NODE node REQUIRED)
add_test(NAME e2e.serve
         COMMAND ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/serve.mjs $<TARGET_FILE:quillmark-program>)
set_tests_properties(e2e.serve PROPERTIES LABELS e2e TIMEOUT 60)
