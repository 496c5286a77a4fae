# The page in headless Chromium (Debian's, driven by npm playwright-core) against
# `quillmark --serve`: one ctest entry per test file, each with its own browser. Screenshots go
# to the build tree's artifacts folder. One browser runs at a time: the packet-timing tests that
# run alongside must not be starved.
find_program(QM_E2E_NODE node REQUIRED)
file(GLOB browser_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/browser/*.test.mjs)
foreach(file ${browser_tests})
  get_filename_component(name ${file} NAME_WE)
  add_test(NAME e2e.browser.${name} COMMAND ${QM_E2E_NODE} --test --test-reporter=spec ${file})
  set_tests_properties(e2e.browser.${name} PROPERTIES
    LABELS e2e
    TIMEOUT 300
    RESOURCE_LOCK browser
    ENVIRONMENT "QM_PROGRAM=$<TARGET_FILE:quillmark-program>;QM_ARTIFACTS=${CMAKE_BINARY_DIR}/artifacts;QM_SLOW_FSYNC=$<TARGET_FILE:qm_slow_fsync>")
endforeach()
