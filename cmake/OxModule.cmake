# ox_module(<target> [LIBS <libraries...>] [TEST_LIBS <libraries...>] [FUZZ_LIBS <libraries...>] [GUI_TESTS]
#           [UNITY_SKIP <files...>])
#
# One static library per folder: every *.cpp of the folder (not of tests/) is a source. When the
# folder has no source yet the target is an INTERFACE library carrying the include folder and the
# dependencies. Every tests/*.cpp of the folder goes into one GoogleTest executable
# <target>_tests, run by CTest as one process with its tests in random order, each test in a fresh
# temporary HOME (see testsupport/ and ox_add_test_executable below). GUI_TESTS gives the tests a
# QApplication on the offscreen platform.
#
# Build time: the library, its tests and its harnesses take the precompiled standard-library, Qt
# and test framework headers (cmake/pch/, with OX_PCH; see ox_pch_producers below), and the
# sources are compiled a few files to one object (CMake's unity build in batches in name order:
# the test objects with OX_UNITY_TESTS, OX_UNITY_BATCH files each; the library's with
# OX_UNITY_LIBS, OX_UNITY_LIBS_BATCH files each).
# Files of one folder are then compiled together: file-local names (anonymous namespace, static,
# macros) must not clash between them. Keep a test file's helpers in a namespace named after the
# file (namespace <file>_test { ... }, the tests inside it too); give a library file's helpers
# distinct names, or take the shared one (vcl::Q and vcl::S, ValueOr, Named, ...); a file that
# cannot share an object is listed (its path in the folder) in the module's UNITY_SKIP argument
# and compiled alone.
#
# With OX_FUZZ (clang only, see the "fuzz" preset and scripts/fuzz.sh) every fuzz/fuzz_<name>.cpp
# of the folder is a libFuzzer harness linked with the library (and FUZZ_LIBS); its seed corpus is
# the folder fuzz/corpus/<name>/. The harnesses are listed in <build>/fuzzers.txt and built by the
# target ox_fuzzers.
function(ox_module target)
  cmake_parse_arguments(OX "GUI_TESTS" "" "LIBS;TEST_LIBS;FUZZ_LIBS;UNITY_SKIP" ${ARGN})
  foreach(_skip ${OX_UNITY_SKIP})
    set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_skip} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_sources)
    add_library(${target} STATIC ${_sources} ${_headers})
    foreach(_src ${_sources})
      file(STRINGS ${_src} _uses REGEX "^#include \"cpukernels\\.h\"")
      if(_uses)
        set_property(GLOBAL APPEND PROPERTY OX_KERNEL_SOURCES ${_src})
      endif()
    endforeach()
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
    target_compile_options(${target} PRIVATE ${OX_FUZZ_COVERAGE})
    ox_precompile(${target} ox_pch_libs)
    if(OX_UNITY_LIBS)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
        UNITY_BUILD_BATCH_SIZE ${OX_UNITY_LIBS_BATCH})
    endif()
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
      target_compile_options(${target}_tests PRIVATE ${OX_TEST_COMPILE_OPTIONS})
      target_compile_definitions(${target}_tests PRIVATE
        OX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data" OX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      ox_precompile(${target}_tests ox_pch_tests)
      if(OX_UNITY_TESTS)
        set_target_properties(${target}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
          UNITY_BUILD_BATCH_SIZE ${OX_UNITY_BATCH})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          # A batch includes each test file into one source, so GCC takes a file's fixtures in an
          # anonymous namespace for a header's and warns at every test derived from them.
          target_compile_options(${target}_tests PRIVATE -Wno-subobject-linkage)
        endif()
      endif()
      ox_add_test_executable(${target}_tests)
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
      target_compile_options(${_name} PRIVATE ${OX_FUZZ_COVERAGE})
      ox_precompile(${_name} ox_pch_libs)
      target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
      add_dependencies(ox_fuzzers ${_name})
      file(APPEND ${CMAKE_BINARY_DIR}/fuzzers.txt
           "${CMAKE_CURRENT_BINARY_DIR}/${_name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${_short}\n")
    endforeach()
  endif()
endfunction()

# Gives the C++ sources of target that see Qt anyway the precompiled header of producer (with
# OX_PCH; ox_pch_libs or ox_pch_tests, see ox_pch_producers): those that include a Qt header, or a
# header of the project that does. The others are compiled as they stand: the precompiled Qt
# headers define macros (slots, signals, emit) that a source without Qt may use as names.
function(ox_precompile target producer)
  if(NOT OX_PCH)
    return()
  endif()
  get_property(_qt_headers GLOBAL PROPERTY OX_QT_HEADERS)
  if(NOT _qt_headers)
    file(GLOB_RECURSE _all_headers ${CMAKE_SOURCE_DIR}/*.h)
    set(_qt_headers "-")
    foreach(_h ${_all_headers})
      if(NOT _h MATCHES "^${CMAKE_SOURCE_DIR}/(build|cmake)/")
        file(STRINGS ${_h} _q REGEX "^#include <Q" LIMIT_COUNT 1)
        if(_q)
          get_filename_component(_name ${_h} NAME)
          list(APPEND _qt_headers ${_name})
        endif()
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY OX_QT_HEADERS "${_qt_headers}")
  endif()
  get_target_property(_sources ${target} SOURCES)
  set(_any OFF)
  foreach(_src ${_sources})
    if(NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    file(STRINGS ${_src} _includes REGEX "^#include [<\"]")
    set(_qt OFF)
    foreach(_line ${_includes})
      if(_line MATCHES "^#include <Q")
        set(_qt ON)
        break()
      elseif(_line MATCHES "^#include \"([^\"]+)\"")
        get_filename_component(_name "${CMAKE_MATCH_1}" NAME)
        if(_name IN_LIST _qt_headers)
          set(_qt ON)
          break()
        endif()
      endif()
    endforeach()
    if(_qt)
      set(_any ON)
    else()
      set_source_files_properties(${_src} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(_any)
    target_precompile_headers(${target} REUSE_FROM ${producer})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch)
  endif()
endfunction()

# The two precompiled headers (with OX_PCH): cmake/pch/ox_pch.h for the libraries and the fuzz
# harnesses, cmake/pch/ox_test_pch.h for the test executables. Each is built once, by a target of
# its own with an empty source, and taken by every target that precompiles (REUSE_FROM): one
# header per target cost more to build than it saved. Taking it needs the compile options it was
# built with (clang refuses another optimisation level or another set of sanitizers), so the
# producers have the options of their users: the libraries' (OX_FUZZ_COVERAGE) and the tests'
# (OX_TEST_COMPILE_OPTIONS). They link every Qt module the project uses but Qt Test: clang accepts a
# header precompiled with more macros than its user defines (the QT_<MODULE>_LIB ones), never one
# whose macro has another value (Qt Test defines the folder of each target that links it).
function(ox_pch_producers)
  if(NOT OX_PCH)
    return()
  endif()
  set(_stub ${CMAKE_BINARY_DIR}/ox_pch_stub.cpp)
  if(NOT EXISTS ${_stub})
    file(WRITE ${_stub} "// Empty: the source of the targets that only precompile the common headers.\n")
  endif()
  set(_qt Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Svg Qt6::DBus Qt6::Network Qt6::Qml)
  add_library(ox_pch_libs OBJECT ${_stub})
  target_link_libraries(ox_pch_libs PRIVATE ${_qt})
  target_compile_options(ox_pch_libs PRIVATE ${OX_FUZZ_COVERAGE})
  target_precompile_headers(ox_pch_libs PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/ox_pch.h>")
  target_include_directories(ox_pch_libs PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch)
  set_target_properties(ox_pch_libs PROPERTIES AUTOMOC OFF)
  if(OX_BUILD_TESTS)
    add_library(ox_pch_tests OBJECT ${_stub})
    target_link_libraries(ox_pch_tests PRIVATE ${_qt} GTest::gtest GTest::gmock)
    target_compile_options(ox_pch_tests PRIVATE ${OX_TEST_COMPILE_OPTIONS})
    target_precompile_headers(ox_pch_tests PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/ox_test_pch.h>")
    target_include_directories(ox_pch_tests PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch)
    set_target_properties(ox_pch_tests PROPERTIES AUTOMOC OFF)
  endif()
endfunction()

# Registers a GoogleTest executable with CTest as one test: the executable runs once, its tests in
# random order (the seed is printed, so a failing order can be replayed with --gtest_random_seed),
# each in a fresh folder of its own (testsupport/), with a session bus of its own where
# dbus-run-session is there. One process for all of an executable's tests is what shows a test that
# leaves state behind for another, and it spares the start of a sanitised process per test. One
# test is run alone with --gtest_filter on the executable.
function(ox_add_test_executable target)
  find_program(OX_DBUS_RUN_SESSION dbus-run-session)
  set(_command $<TARGET_FILE:${target}> --gtest_shuffle --gtest_brief=1)
  if(OX_DBUS_RUN_SESSION)
    set(_command ${OX_DBUS_RUN_SESSION} -- ${_command})
  endif()
  add_test(NAME ${target} COMMAND ${_command})
  set_tests_properties(${target} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 1800)
endfunction()

# Refuses a library source that includes cpukernels.h without -ffp-contract=off among its
# COMPILE_OPTIONS (set by its folder's CMakeLists.txt): its versions for other instruction sets
# would contract multiply-adds where the portable one rounds each operation (see cpukernels.h).
# Called once every folder has been read.
function(ox_check_kernel_sources)
  get_property(_kernels GLOBAL PROPERTY OX_KERNEL_SOURCES)
  foreach(_src ${_kernels})
    get_filename_component(_dir ${_src} DIRECTORY)
    get_source_file_property(_opts ${_src} DIRECTORY ${_dir} COMPILE_OPTIONS)
    if(NOT "-ffp-contract=off" IN_LIST _opts)
      file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_src})
      message(FATAL_ERROR "${_rel} includes cpukernels.h: its COMPILE_OPTIONS need -ffp-contract=off")
    endif()
  endforeach()
endfunction()
