# sw_module(NAME [DEPS lib...]): a library target sw_NAME from the .cpp files of the
# current folder (not its subfolders), with the project root on the include path.
function(sw_module name)
  cmake_parse_arguments(M "" "" "DEPS;SOURCES" ${ARGN})
  if(M_SOURCES)
    set(srcs ${M_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(sw_${name} STATIC ${srcs})
  target_include_directories(sw_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(M_DEPS)
    target_link_libraries(sw_${name} PUBLIC ${M_DEPS})
  endif()
endfunction()

# sw_test_suite(NAME DEPS lib...): one GoogleTest executable from tests/NAME/*.cpp.
function(sw_test_suite name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  add_executable(test_${name} ${srcs} ${support})
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    SW_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    SW_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "STARWAKE_PLATFORM=headless")
endfunction()
