# The update path end to end: a second program, the same as quillmark but for its build
# settings (update_test_settings.cpp, linked in place of the program's), installs a "new"
# program from a loopback HTTPS server with a certificate authority and a minisign key made at
# test time, and restarts into it.
add_executable(quillmark-update-test-program ${CMAKE_SOURCE_DIR}/program/main.cpp
                                             ${CMAKE_CURRENT_SOURCE_DIR}/e2e/update_test_settings.cpp)
set_target_properties(quillmark-update-test-program PROPERTIES OUTPUT_NAME quillmark-update-test)
target_link_libraries(quillmark-update-test-program PRIVATE quillmark-shell quillmark-app
                                                            quillmark-config)
target_compile_options(quillmark-update-test-program PRIVATE ${QM_WARNINGS})
# The test downloads the program a dozen times: without its debug sections it is about 2 MB in
# place of 55, which a busy machine moves in a small part of the download deadline.
if(CMAKE_OBJCOPY)
  add_custom_command(TARGET quillmark-update-test-program POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} --strip-debug
                             $<TARGET_FILE:quillmark-update-test-program>)
endif()

find_program(QM_E2E_NODE node REQUIRED)
find_program(QM_E2E_TSHARK tshark)
find_program(QM_E2E_OPENSSL openssl)
find_program(QM_E2E_MINISIGN minisign)
if(QM_E2E_TSHARK AND QM_E2E_OPENSSL AND QM_E2E_MINISIGN)
  add_test(NAME e2e.update
           COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                   ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/update.mjs
                   $<TARGET_FILE:quillmark-update-test-program>)
  # About half a minute on a quiet machine, most of it the trickled download's deadline.
  set_tests_properties(e2e.update PROPERTIES LABELS e2e TIMEOUT 300)
else()
  message(STATUS "update test left out: it needs tshark, openssl and minisign")
endif()
