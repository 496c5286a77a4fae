# Every way out ends the streams first: SIGHUP, and SIGTERM while a save's fsync is held by a
# preloaded shim that plays a slow disk (built for this test only).
add_library(qm_slow_fsync MODULE ${CMAKE_CURRENT_LIST_DIR}/slow_fsync.cpp)
target_compile_options(qm_slow_fsync PRIVATE ${QM_WARNINGS})
target_link_libraries(qm_slow_fsync PRIVATE ${CMAKE_DL_LIBS})
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_TSHARK tshark)
if(QM_E2E_TSHARK)
  add_test(NAME e2e.exit_streams
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_LIST_DIR}/exit_streams.mjs
                   $<TARGET_FILE:quillmark-program> $<TARGET_FILE:qm_slow_fsync>)
  set_tests_properties(e2e.exit_streams PROPERTIES LABELS e2e TIMEOUT 300 RUN_SERIAL TRUE)
else()
  message(STATUS "exit streams test left out: it needs tshark")
endif()
