# The bridge under slow readers from another account and from our own: the page's requests
# and its status poll are still answered within a second, memory stays bounded, and SIGTERM
# ends the run within a second of a run without the readers.
add_executable(bridge_pest ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_pest.cpp)
target_compile_options(bridge_pest PRIVATE ${QM_WARNINGS})
find_program(QM_E2E_NODE node REQUIRED)
add_test(NAME e2e.bridge_guard
         COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                 ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_guard.mjs
                 $<TARGET_FILE:quillmark-program> $<TARGET_FILE:bridge_pest>)
set_tests_properties(e2e.bridge_guard PROPERTIES LABELS e2e TIMEOUT 300 SKIP_RETURN_CODE 77)
