# ox_module(<target> [LIBS <libraries...>] [TEST_LIBS <libraries...>] [FUZZ_LIBS <libraries...>] [GUI_TESTS])
#
# One static library per folder: every *.cpp of the folder (not of tests/) is a source. When the
# folder has no source yet the target is an INTERFACE library carrying the include folder and the
# dependencies. Every tests/*.cpp of the folder goes into one GoogleTest executable
# <target>_tests, run by CTest one test case a process, each in a fresh temporary HOME (see
# testsupport/). GUI_TESTS gives the tests a QApplication on the offscreen platform.
#
# With OX_FUZZ (clang only, see the "fuzz" preset and scripts/fuzz.sh) every fuzz/fuzz_<name>.cpp
# of the folder is a libFuzzer harness linked with the library (and FUZZ_LIBS); its seed corpus is
# the folder fuzz/corpus/<name>/. The harnesses are listed in <build>/fuzzers.txt and built by the
# target ox_fuzzers.
function(ox_module target)
  cmake_parse_arguments(OX "GUI_TESTS" "" "LIBS;TEST_LIBS;FUZZ_LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_sources)
    add_library(${target} STATIC ${_sources} ${_headers})
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    # The moc step reruns when a file comes or goes: without it an updated tree keeps the old moc
    # output (the step's stamp does not depend on the file list) and a new class fails to link.
    set(_listfile ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
    set(_list "${_sources};${_headers}")
    set(_old "")
    if(EXISTS ${_listfile})
      file(READ ${_listfile} _old)
    endif()
    if(NOT _old STREQUAL _list)
      file(WRITE ${_listfile} "${_list}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    endif()
    target_link_libraries(${target} PUBLIC ${OX_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${OX_LIBS})
  endif()

  if(OX_BUILD_TESTS)
    file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(_tests)
      file(GLOB _test_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
      add_executable(${target}_tests ${_tests} ${_test_headers})
      if(OX_GUI_TESTS)
        set(_main ox_testmain_gui)
      else()
        set(_main ox_testmain)
      endif()
      target_link_libraries(${target}_tests PRIVATE ${target} ${OX_TEST_LIBS} ${_main} GTest::gtest GTest::gmock)
      target_include_directories(${target}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
      target_compile_definitions(${target}_tests PRIVATE
        OX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" OX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
  endif()

  if(OX_FUZZ)
    file(GLOB _fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
    foreach(_src ${_fuzzers})
      get_filename_component(_name ${_src} NAME_WE)
      string(REGEX REPLACE "^fuzz_" "" _short ${_name})
      add_executable(${_name} ${_src})
      set_target_properties(${_name} PROPERTIES AUTOMOC OFF)
      target_link_libraries(${_name} PRIVATE ${target} ${OX_FUZZ_LIBS})
      target_include_directories(${_name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz)
      target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
      add_dependencies(ox_fuzzers ${_name})
      file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt
           "${CMAKE_CURRENT_BINARY_DIR}/${_name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${_short}\n")
    endforeach()
  endif()
endfunction()
