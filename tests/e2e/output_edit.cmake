# The output under rig edits: a 500-universe chase while 16 clients rename fixtures keeps every
# universe at 39 Hz and costs the output thread no more than speed changes do. Counts packets
# with dumpcap; runs alone, since it measures.
find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_DUMPCAP dumpcap)
if(QM_E2E_DUMPCAP)
  add_test(NAME e2e.output_edit
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/output_edit.mjs
                   $<TARGET_FILE:quillmark-program>)
  set_tests_properties(e2e.output_edit PROPERTIES LABELS e2e TIMEOUT 300 RUN_SERIAL TRUE)
else()
  message(STATUS "output edit test left out: it needs dumpcap")
endif()
