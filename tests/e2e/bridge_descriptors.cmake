# The bridge at a low descriptor limit (ulimit -n 64): 64 rig edits wait behind a save held in
# its fsync (the slow disk shim of exit_streams.cmake), more connections than the program can
# hold; every edit is answered and saved, and a fresh request afterwards is answered at once.
find_program(QM_E2E_NODE node REQUIRED)
add_test(NAME e2e.bridge_descriptors
         COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                 ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_descriptors.mjs
                 $<TARGET_FILE:quillmark-program> $<TARGET_FILE:qm_slow_fsync>)
set_tests_properties(e2e.bridge_descriptors PROPERTIES LABELS e2e TIMEOUT 60)
