# The program's window under Xvfb: ten quick starts that paint the page as soon as it has its
# first View, then one that opens the help with F1, holds a channel from the page's keypad,
# sees it in the live output, takes a screenshot, closes the window and checks the exit, the
# packets it sent and that nothing listened on a TCP port.
if(TARGET quillmark-window)
  find_package(PkgConfig REQUIRED)
  find_program(QM_E2E_NODE node REQUIRED)
  find_program(QM_E2E_XVFB Xvfb)
  find_program(QM_E2E_TSHARK tshark)
  pkg_check_modules(QM_E2E_X11 IMPORTED_TARGET x11 xtst gdk-pixbuf-2.0)
  if(QM_E2E_XVFB AND QM_E2E_TSHARK AND QM_E2E_X11_FOUND)
    add_executable(window_probe ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_probe.cpp)
    target_link_libraries(window_probe PRIVATE PkgConfig::QM_E2E_X11)
    target_compile_options(window_probe PRIVATE ${QM_WARNINGS})
    # Its own network namespace: the packets it counts are the program's alone.
    add_test(NAME e2e.window
             COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                     ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window.mjs
                     $<TARGET_FILE:quillmark-program> $<TARGET_FILE:window_probe>
                     ${CMAKE_BINARY_DIR}/artifacts)
    # The web view's system libraries keep caches to the end of the process; under
    # AddressSanitizer their leaks are not ours to report.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/window.lsan
         "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libjavascriptcoregtk\n")
    set_tests_properties(e2e.window PROPERTIES LABELS e2e TIMEOUT 600
                         ENVIRONMENT LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_BINARY_DIR}/window.lsan)
    # Blackout from the page and the window's close while a save is held by the slow-disk shim
    # (exit_streams.cmake builds it), a rename the page still held at the close, and the close
    # with a list of the page open.
    add_test(NAME e2e.window_blackout
             COMMAND unshare -n env QM_IN_NETNS= ${CMAKE_SOURCE_DIR}/tools/in-netns
                     ${QM_E2E_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_blackout.mjs
                     $<TARGET_FILE:quillmark-program> $<TARGET_FILE:window_probe>
                     $<TARGET_FILE:qm_slow_fsync> ${CMAKE_BINARY_DIR}/artifacts)
    set_tests_properties(e2e.window_blackout PROPERTIES LABELS e2e TIMEOUT 300)
  else()
    message(STATUS "window test left out: it needs Xvfb, tshark, libx11-dev and libxtst-dev")
  endif()
endif()
