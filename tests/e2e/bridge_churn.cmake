# The bridge under another account's connection flood (10 x 1,000 connects kept going): the
# page's poll is answered within a second throughout, fresh page requests get through, and
# SIGTERM ends the streams at once and the run within a second of a run without the flood;
# once as it is, once with the owner look-up on its fallback (no socket diagnostics, by a
# preloaded shim).
add_executable(bridge_churn ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_churn.cpp)
target_link_libraries(bridge_churn PRIVATE quillmark-test-support)
target_compile_options(bridge_churn PRIVATE ${QM_WARNINGS})
add_library(no_sock_diag MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/no_sock_diag.cpp)
target_compile_options(no_sock_diag PRIVATE ${QM_WARNINGS})
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_TSHARK tshark)
if(QM_E2E_TSHARK)
  add_test(NAME e2e.bridge_churn
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_churn.mjs
                   $<TARGET_FILE:quillmark-program> $<TARGET_FILE:bridge_churn>
                   $<TARGET_FILE:no_sock_diag>)
  set_tests_properties(e2e.bridge_churn PROPERTIES LABELS e2e TIMEOUT 150 SKIP_RETURN_CODE 77)
else()
  message(STATUS "bridge churn test left out: it needs tshark")
endif()
