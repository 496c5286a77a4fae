# The senders on the wire: real datagrams on loopback, decoded by tshark and the npm sacn
# receiver. Each test makes its own private network namespace holding only lo.
add_executable(wire_sender ${CMAKE_CURRENT_LIST_DIR}/wire_sender.cpp)
target_link_libraries(wire_sender PRIVATE sacn-sender artnet-sender quillmark-udp-testing)
target_compile_options(wire_sender PRIVATE ${QM_WARNINGS})

foreach(protocol sacn artnet)
  add_test(NAME e2e.wire.${protocol}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/wire_test.sh ${protocol} $<TARGET_FILE:wire_sender>)
  set_tests_properties(e2e.wire.${protocol} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()
