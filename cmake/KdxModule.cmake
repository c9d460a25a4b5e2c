# kdx_add_module(<target> <file-stem> SOURCES ...)
# Builds one module of the system as a shared object named <file-stem>.so in the
# module directory, linked to the platform library only: modules never link to
# each other, they bind one another at run time through the platform loader.
function(kdx_add_module target stem)
  cmake_parse_arguments(ARG "TEST_MODULE" "" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  set(out ${KDX_MODULE_OUTPUT_DIR})
  if(ARG_TEST_MODULE)
    set(out ${KDX_TEST_MODULE_DIR})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${stem}
    LIBRARY_OUTPUT_DIRECTORY ${out}
    BUILD_RPATH "${KDX_MODULE_OUTPUT_DIR}")
  target_link_libraries(${target} PRIVATE kdx_platform kdx_common)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
endfunction()

# kdx_add_test(<target> SOURCES ... [LIBS ...])
# A GoogleTest executable registered with CTest; it finds the modules through
# KDX_MODULE_DIR and keeps its settings in a private system folder.
function(kdx_add_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kdx_platform kdx_common GTest::gtest GTest::gtest_main ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES BUILD_RPATH "${KDX_MODULE_OUTPUT_DIR}")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  # The environment goes through a launcher: a list given to gtest_discover_tests'
  # ENVIRONMENT property would keep only its first entry.
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env
    KDX_MODULE_DIR=${KDX_MODULE_OUTPUT_DIR}
    KDX_TEST_MODULE_DIR=${KDX_TEST_MODULE_DIR}
    KDX_SYSTEM_DIR=${CMAKE_CURRENT_BINARY_DIR}/${target}.system)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120)
endfunction()
