# Repatches on a big rig: a 4,000-universe rainbow chase keeps every universe's gaps between
# data packets as short through a repatch a second as without edits, and Blackout right after a
# repatch ends every stream within 100 ms of its answer. Counts packets with dumpcap; runs
# alone, since it measures.
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_DUMPCAP dumpcap)
if(QM_E2E_DUMPCAP)
  add_test(NAME e2e.output_repatch
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/output_repatch.mjs
                   $<TARGET_FILE:quillmark-program>)
  set_tests_properties(e2e.output_repatch PROPERTIES LABELS e2e TIMEOUT 600 RUN_SERIAL TRUE)
else()
  message(STATUS "output repatch test left out: it needs dumpcap")
endif()
