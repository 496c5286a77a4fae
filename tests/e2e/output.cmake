# The output thread on the wire: a probe program starts the output on a small rig; the script
# captures with tshark and receives with the npm sacn receiver.
add_executable(output_probe ${CMAKE_CURRENT_SOURCE_DIR}/e2e/output_probe.cpp)
target_link_libraries(output_probe PRIVATE quillmark-driver)
target_compile_options(output_probe PRIVATE ${QM_WARNINGS})
find_program(QM_E2E_NODE node REQUIRED)
add_test(NAME e2e.output
         COMMAND ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/output.mjs $<TARGET_FILE:output_probe>
                 ${CMAKE_SOURCE_DIR}/tools/in-netns)
set_tests_properties(e2e.output PROPERTIES LABELS e2e TIMEOUT 300 RUN_SERIAL TRUE)
