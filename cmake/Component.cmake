# qm_component(<target> DEPS <libs...> [PRIVATE_DEPS <libs...>])
#
# One library per component folder: public headers in include/, sources in src/ (any depth),
# unit tests in tests/*.cpp built into one GoogleTest program <target>_tests. Sources are
# globbed so adding a file needs no edit here.
set(QM_WARNINGS -Wall -Wextra -Werror)
# GCC 12 at -O3 (a Release build) reports copies and reads inside the standard library that
# cannot happen (its bugs 105329 and 105562 among others). Our own builds (-O2 and -O0) keep
# those warnings as errors.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  foreach(warning restrict array-bounds stringop-overread maybe-uninitialized)
    list(APPEND QM_WARNINGS $<$<CONFIG:Release>:-Wno-${warning}>)
  endforeach()
endif()
set_property(GLOBAL PROPERTY QM_LIBRARIES "")

function(qm_component target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                         PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE ${QM_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY QM_LIBRARIES ${target})

  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_sources)
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gmock
                                                  GTest::gtest_main)
    target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                       ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_compile_options(${target}_tests PRIVATE ${QM_WARNINGS})
    target_compile_definitions(${target}_tests
                               PRIVATE QM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${target}_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
