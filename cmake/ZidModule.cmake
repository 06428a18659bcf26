# Helpers that declare the engine's modules, their tests, benchmarks and fuzz targets with one set
# of compiler options.

add_library(zid_options INTERFACE)
target_compile_options(zid_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
if(ZID_WERROR)
  target_compile_options(zid_options INTERFACE -Werror)
endif()
if(ZID_SANITIZE)
  target_compile_options(zid_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zid_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZID_TSAN)
  target_compile_options(zid_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zid_options INTERFACE -fsanitize=thread)
endif()
# The fuzz targets' coverage counters; with ZID_SANITIZE as well, one build folder serves both the
# sanitizer pass and the fuzz runs (tools/build-config.sh builds it so).
if(ZID_FUZZ)
  target_compile_options(zid_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(zid_options INTERFACE -fsanitize=address,undefined)
endif()

# The module data that tools/check-modules.py reads: one JSON object per line for every module,
# test, benchmark and fuzz target, in declaration order, written afresh by every configure.
set(ZID_MODULE_DATA "${PROJECT_BINARY_DIR}/zid-modules.jsonl")
file(WRITE "${ZID_MODULE_DATA}" "")

# zid_module_data(<kind> <name> [SOURCES ...] [HEADERS ...] [DEPS ...] [PRIVATE ...] [INCLUDES ...])
# Records one target: its kind (module, test, benchmark, fuzz), the folder that declares it, its
# sources and headers (as absolute paths), the names it links, those that only its sources use,
# and the folders of its own includes beyond the source root (a test's tests/).
function(zid_module_data kind name)
  cmake_parse_arguments(D "" "" "SOURCES;HEADERS;DEPS;PRIVATE;INCLUDES" ${ARGN})
  set(record "{\"name\": \"${name}\", \"kind\": \"${kind}\", \"dir\": \"${CMAKE_CURRENT_SOURCE_DIR}\"")
  foreach(field SOURCES HEADERS DEPS PRIVATE INCLUDES)
    set(items "")
    foreach(item IN LISTS D_${field})
      if(NOT field STREQUAL "DEPS" AND NOT field STREQUAL "PRIVATE")
        cmake_path(ABSOLUTE_PATH item BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
      endif()
      string(REPLACE "\\" "\\\\" item "${item}")
      string(REPLACE "\"" "\\\"" item "${item}")
      list(APPEND items "\"${item}\"")
    endforeach()
    list(JOIN items ", " items)
    string(TOLOWER "${field}" key)
    string(APPEND record ", \"${key}\": [${items}]")
  endforeach()
  file(APPEND "${ZID_MODULE_DATA}" "${record}}\n")
endfunction()

# The engine's, the game's and the server's modules can compile as unity sources: a few of a
# module's files joined into one, so that the headers they share are read and their inline code
# compiled once per batch instead of once per file.
option(ZID_UNITY "Compile each module's sources in batches (unity build)" OFF)
set(ZID_UNITY_BATCH 8 CACHE STRING "Sources of a module joined into one unity file")

# zid_module(<name> [SOURCES ...] [HEADERS ...] [DEPS ...] [PRIVATE ...])
# A library of engine sources; include paths start at src/. A module without sources is an
# interface library of headers. HEADERS names headers without a source of their own that belong
# to this module rather than to the first module of the folder (see tools/check-modules.py).
# PRIVATE names what only the module's sources use: its headers include none of it and the
# modules above it do not get it through this one.
function(zid_module name)
  cmake_parse_arguments(M "" "" "SOURCES;HEADERS;DEPS;PRIVATE" ${ARGN})
  zid_module_data(module ${name} SOURCES ${M_SOURCES} HEADERS ${M_HEADERS} DEPS ${M_DEPS} PRIVATE ${M_PRIVATE})
  if(M_SOURCES)
    add_library(${name} STATIC ${M_SOURCES})
    if(ZID_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZID_UNITY_BATCH})
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ takes a class of a module's header whose member's type lies in a source's unnamed
        # namespace for a header's fault once the source is part of a unity file.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC zid_options ${M_DEPS} PRIVATE ${M_PRIVATE})
  elseif(M_PRIVATE)
    message(FATAL_ERROR "zid_module(${name}): a module without sources has no private dependencies")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE zid_options ${M_DEPS})
  endif()
endfunction()

# zid_test_pch_target(): the precompiled header the test programs share. Parsing GoogleTest,
# GoogleMock and the standard headers was about a quarter of a test file's compile time; compiled
# once per build folder, the header loads in a fraction of that. It holds third-party and
# standard headers only, so a change to an engine header still rebuilds only the tests that
# include it. The programs that use it compile with this target's options (the same warnings,
# sanitizers and build type); -Winvalid-pch, an error under -Werror, stops a build whose
# options drift apart instead of letting every file quietly parse the headers again.
function(zid_test_pch_target)
  if(TARGET zid_test_pch)
    return()
  endif()
  set(source "${PROJECT_BINARY_DIR}/zid_test_pch.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// The precompiled header of the tests is built with this empty file.\n")
  endif()
  add_library(zid_test_pch OBJECT "${source}")
  target_link_libraries(zid_test_pch PRIVATE zid_options GTest::gtest GTest::gmock)
  target_compile_options(zid_test_pch PRIVATE ${ZID_TEST_COMPILE_OPTIONS})
  set(headers <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <random> <sstream> <string>
    <thread> <unordered_map> <utility> <vector>)
  target_precompile_headers(zid_test_pch PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_LAUNCHER)
    # The checksum ccache hashes in place of clang's precompiled header (see the top folder):
    # what the header is made of and by which compiler, nothing of the clone's paths.
    set(sum "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/zid_test_pch.dir/cmake_pch.hxx${CMAKE_PCH_EXTENSION}.sum")
    string(SHA256 id "${headers};${ZID_TEST_COMPILE_OPTIONS};${CMAKE_CXX_COMPILER_VERSION};${CMAKE_PCH_PROLOGUE}")
    file(CONFIGURE OUTPUT "${sum}" CONTENT "${id}\n")
  endif()
endfunction()

# zid_share_test_pch(): gives the precompiled header to the test programs declared in this folder,
# also to those with compile definitions of their own (data folders, tool paths): the header holds
# none of those macros, so g++ and clang both take it with them (-Winvalid-pch would stop the
# build otherwise).
function(zid_share_test_pch)
  get_property(programs DIRECTORY PROPERTY ZID_PCH_PENDING)
  set_property(DIRECTORY PROPERTY ZID_PCH_PENDING "")
  foreach(program IN LISTS programs)
    zid_test_pch_target()
    target_precompile_headers(${program} REUSE_FROM zid_test_pch)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # With the header in front, g++ 12 inlines std::basic_string constructions differently and
      # reports out-of-bounds copies that cannot happen (-Warray-bounds, -Wstringop-overread and
      # -overflow, errors under -Werror) in tests that build strings from arrays; the sanitizer
      # build checks real bounds. A source property, so that it comes after -Wall on the command
      # line.
      get_target_property(sources ${program} SOURCES)
      set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_OPTIONS -Wno-array-bounds -Wno-stringop-overread
        -Wno-stringop-overflow)
    endif()
  endforeach()
endfunction()

# Labels whose test programs a build folder leaves out: such a program is still declared (later
# lines of a folder may set its definitions or dependencies) but it is not part of the build and
# CTest does not list it. The sanitizer build leaves out the window tests, whose code the normal
# build and the fuzz targets already run; the thread-sanitizer build names its programs itself.
set(ZID_SKIP_TEST_LABELS "" CACHE STRING "Labels (a list) whose test programs are not built or listed")
# The same for test programs by folder: one whose first source lies in one of these folders
# (relative to tests/, e.g. scene or game/menus) is left out.
set(ZID_SKIP_TEST_FOLDERS "" CACHE STRING "Folders below tests/ (a list) whose test programs are not built or listed")

# Compiler options of the test programs alone (and of their precompiled header), after the build
# type's: tools/build-config.sh compiles them with -Og in the optimised builds, where optimising
# was two thirds of a test file's compile time; the engine they test keeps the build type's.
set(ZID_TEST_COMPILE_OPTIONS "" CACHE STRING "Compiler options (a list) of the test programs")

# The program that CTest puts in front of a window test: it moves the test to the virtual display
# CTest handed it from tools/run-tests.sh's pool, and runs it on the current one otherwise.
set(ZID_TEST_DISPLAY_WRAPPER "${PROJECT_SOURCE_DIR}/tools/test-display.sh")

# zid_test(<name> SOURCES ... DEPS ... [LABELS unit|gl|audio|net|thread|e2e ...] [SERIAL])
# One test program per call; each GoogleTest case becomes a CTest test carrying the labels.
# Labels: unit (no context, no device), gl (a real GL context under Xvfb), audio (the sound
# service, with or without an output device), net (loopback servers), thread (code that runs its
# own threads: the ThreadSanitizer run takes exactly these), e2e (the whole program).
# SERIAL runs its cases alone, for tests that drive the shared display (pointer, focus); when
# every window test has a display of its own (the run's pool, ZID_TEST_SERIAL_SLOTS set), that
# many of them may run at once, each on its own display.
# Every window test asks CTest for one display ("displays" in the run's resource file); without
# such a file CTest ignores the request and the test runs on the display it was started with.
# The cases are listed when CTest runs, not at build time, so a build never runs a test program
# and a configuration that builds only some programs (the ThreadSanitizer one) still lists them.
function(zid_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;DEPS;LABELS" ${ARGN})
  zid_module_data(test ${name} SOURCES ${T_SOURCES} DEPS ${T_DEPS} INCLUDES "${PROJECT_SOURCE_DIR}/tests")
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  set(skipped FALSE)
  foreach(label IN LISTS T_LABELS)
    if(label IN_LIST ZID_SKIP_TEST_LABELS)
      set(skipped TRUE)
    endif()
  endforeach()
  list(GET T_SOURCES 0 first)
  cmake_path(ABSOLUTE_PATH first BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  foreach(folder IN LISTS ZID_SKIP_TEST_FOLDERS)
    set(folder_path "${PROJECT_SOURCE_DIR}/tests/${folder}")
    cmake_path(IS_PREFIX folder_path "${first}" NORMALIZE inside)
    if(inside)
      set(skipped TRUE)
    endif()
  endforeach()
  if(skipped)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  # zid_test_images (tests/support): the stb image reader and writer the tests share.
  target_link_libraries(${name} PRIVATE ${T_DEPS} zid_options zid_test_images GTest::gtest GTest::gmock
    GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${ZID_TEST_COMPILE_OPTIONS})
  if(skipped)
    return()
  endif()
  if(ZID_PCH)
    # At the end of the folder, so that the sources that later lines add (embedded assets, shared
    # helpers) get the header's warning options too.
    get_property(pending DIRECTORY PROPERTY ZID_PCH_PENDING)
    if(NOT pending)
      cmake_language(DEFER CALL zid_share_test_pch)
    endif()
    set_property(DIRECTORY APPEND PROPERTY ZID_PCH_PENDING ${name})
  endif()
  set(window FALSE)
  if("gl" IN_LIST T_LABELS)
    set(window TRUE)
    # GoogleTest's discovery runs the listing and every case through this property.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/bin/sh;${ZID_TEST_DISPLAY_WRAPPER}")
  endif()
  # NO_PRETTY_VALUES: a parameterised case is named by its name generator (or its index), not by
  # the bytes of its parameter that GoogleTest would print after the name.
  gtest_discover_tests(${name} TEST_LIST ${name}_TESTS DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  # The discovery script flattens list-valued properties, so the labels (one or several) are set
  # by a second script that CTest reads after it, over the cases it listed. It runs when CTest
  # starts, so it can look at the run's environment.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  set(script "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n")
  if(T_SERIAL AND window)
    string(APPEND script
      "  if(\"\$ENV{ZID_TEST_SERIAL_SLOTS}\" STREQUAL \"\")\n"
      "    set_tests_properties(\${${name}_TESTS} PROPERTIES RUN_SERIAL TRUE RESOURCE_GROUPS \"displays:1\")\n"
      "  else()\n"
      "    set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_GROUPS \"displays:1,serial:1\")\n"
      "  endif()\n")
  elseif(T_SERIAL)
    string(APPEND script "  set_tests_properties(\${${name}_TESTS} PROPERTIES RUN_SERIAL TRUE)\n")
  elseif(window)
    string(APPEND script "  set_tests_properties(\${${name}_TESTS} PROPERTIES RESOURCE_GROUPS \"displays:1\")\n")
  endif()
  if("e2e" IN_LIST T_LABELS)
    # The whole-program runs take 10 to 50 s each, where most cases take well under one: started
    # first (CTest starts the dearest first), they no longer stretch the end of a pass that would
    # otherwise start them last, in the order they are declared.
    string(APPEND script "  set_tests_properties(\${${name}_TESTS} PROPERTIES COST 1000)\n")
  endif()
  string(APPEND script "endif()\n")
  file(WRITE "${labels_file}" "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  if("thread" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ZID_THREAD_TESTS ${name})
  endif()
endfunction()

# zid_test_paths(<target> NAME value [NAME value ...]): paths a test program or a test library
# reads (data folders, golden images, programs it starts; generator expressions such as
# $<TARGET_FILE:...> work). They hold the clone's folder, so they stay off the compile options:
# one generated source per target, <target>-paths.cpp, holds them all and is the only file of the
# target that compiles differently in another clone; every other file keeps the same command line
# and the compiler cache finds it there. Each NAME becomes a macro that looks its value up
# (support/TestPaths.hpp, which the sources that use it include). Several calls on one target add
# to its table. A program takes its paths from one table only: its own or that of one library it
# links.
function(zid_test_paths target)
  if(NOT ARGN)
    message(FATAL_ERROR "zid_test_paths(${target}): no paths named")
  endif()
  list(LENGTH ARGN count)
  math(EXPR odd "${count} % 2")
  if(odd)
    message(FATAL_ERROR "zid_test_paths(${target}): a name without a value in ${ARGN}")
  endif()
  get_target_property(entries ${target} ZID_TEST_PATHS)
  if(NOT entries)
    set(entries "")
    # A deferred call reads its arguments when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zid_write_test_paths [[${target}]])")
  endif()
  math(EXPR last "${count} - 2")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARGN ${i} name)
    list(GET ARGN ${j} value)
    if(NOT name MATCHES "^[A-Z][A-Z0-9_]*$")
      message(FATAL_ERROR "zid_test_paths(${target}): ${name} is not a macro name")
    endif()
    if(value MATCHES "\\)zid_path\"")
      message(FATAL_ERROR "zid_test_paths(${target}): ${name}'s value ends the generated literal early")
    endif()
    string(APPEND entries "        {\"${name}\", R\"zid_path(${value})zid_path\"},\n")
    target_compile_definitions(${target} PRIVATE "${name}=::zid::testing::path(\"${name}\")")
  endforeach()
  set_property(TARGET ${target} PROPERTY ZID_TEST_PATHS "${entries}")
endfunction()

# At the end of the folder that declared the target: writes its table (zid_test_paths).
function(zid_write_test_paths target)
  get_target_property(entries ${target} ZID_TEST_PATHS)
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}-paths.cpp")
  file(GENERATE OUTPUT "${source}" CONTENT "// Written by the build (zid_test_paths): the paths of ${target} in this clone.

#include \"support/TestPaths.hpp\"

#include <cstring>
#include <stdexcept>
#include <string>

namespace zid::testing
{

const char* path(const char* name)
{
    struct Entry
    {
        const char* name;
        const char* value;
    };
    static constexpr Entry ENTRIES[] = {
${entries}    };
    for (const Entry& entry : ENTRIES)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            return entry.value;
        }
    }
    throw std::out_of_range(std::string(\"${target} was built with no path named \") + name);
}

} // namespace zid::testing
")
  target_sources(${target} PRIVATE "${source}")
  # The table needs nothing of the tests' precompiled header.
  set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# zid_test_goldens(<program> ...): the golden images these programs hold their pictures against
# lie in tests/data/<this folder below tests/>/golden, handed to them as ZID_GOLDEN_DIR (through
# zid_test_paths); their update mode (ZID_UPDATE_GOLDEN=1) writes there too.
function(zid_test_goldens)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(program IN LISTS ARGN)
    zid_test_paths(${program} ZID_GOLDEN_DIR "${PROJECT_SOURCE_DIR}/tests/data/${folder}/golden")
  endforeach()
endfunction()

# zid_thread_tests: one target that builds every test program labelled thread.
function(zid_thread_tests_target)
  get_property(programs GLOBAL PROPERTY ZID_THREAD_TESTS)
  add_custom_target(zid_thread_tests)
  if(programs)
    add_dependencies(zid_thread_tests ${programs})
  endif()
endfunction()

# zid_benchmark(<name> SOURCES ... DEPS ...)
function(zid_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  zid_module_data(benchmark ${name} SOURCES ${B_SOURCES} DEPS ${B_DEPS})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} zid_options benchmark::benchmark)
  add_dependencies(zid_benchmarks ${name})
endfunction()

# zid_fuzz(<name> SOURCES ... DEPS ...): a libFuzzer target named fuzz_<name>.
# zid_fuzz_targets (made by the first zid_fuzz): builds every fuzz target and only what they
# link, so that a fuzz run builds no more than it runs.
function(zid_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;DEPS" ${ARGN})
  zid_module_data(fuzz fuzz_${name} SOURCES ${F_SOURCES} DEPS ${F_DEPS})
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS} zid_options)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  if(NOT TARGET zid_fuzz_targets)
    add_custom_target(zid_fuzz_targets)
  endif()
  add_dependencies(zid_fuzz_targets fuzz_${name})
endfunction()
