# Project-wide compile settings and the helpers every library uses.
include(GoogleTest)

# Float results must agree to the last bit wherever they are computed: never contract a*b+c.
add_compile_options(-Wall -Wextra -ffp-contract=off)
if(VARKEL_WERROR)
  add_compile_options(-Werror)
  # GCC 12's flow-based alarms fire inside the standard library's, JSON's and Asio's own inline
  # code at -O2 (a moved optional vector "maybe uninitialized", an overlap of a string insert of
  # one character, a coroutine frame's sized delete): they stay warnings, so that every build
  # type builds, and still show.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-error=maybe-uninitialized -Wno-error=restrict -Wno-error=mismatched-new-delete)
  endif()
endif()
# A file spends most of its compile time parsing the shared headers (the standard library, JSON,
# fmt, Boost); compiled in batches, each batch parses them once. That cuts a full build to about
# a third, while one changed file recompiles its whole batch: the test run builds this way, a
# developer's incremental build need not.
if(VARKEL_UNITY)
  # Inside a batch a file's anonymous-namespace types look as if a header held them, and GCC's
  # inlining across the files of a batch raises uninitialised-value alarms the files alone do
  # not: single-file builds keep both checks.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-subobject-linkage -Wno-maybe-uninitialized)
  endif()
  # The file names that __FILE__ and source_location put into the code are written relative to
  # the checkout, so that checkouts in other folders share the compiler cache.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
endif()
# A build served from the compiler cache spends most of its time linking the test programs;
# lld links them in about a third of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VARKEL_HAS_LLD)
if(VARKEL_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()
if(VARKEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Coverage for libFuzzer in every library, so the fuzz targets see into them (clang only).
if(VARKEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# varkel_add_fuzz(<target> SOURCES <files...> LIBS <libs...>)
# A libFuzzer target for a decoder of outside bytes; built only with -DVARKEL_FUZZ=ON. SOURCES
# may name the library's own files the decoder is made of (its include root and private sources
# are in view): a target that compiles its decoder instead of linking its whole library keeps
# the rest of that library, and everything above the decoder's own needs, out of the sanitized
# build, which builds nothing else of it.
function(varkel_add_fuzz target)
  if(NOT VARKEL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE include src)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endfunction()

# varkel_program_roots(<target>)
# The test or benchmark program finds the checkout and the build relative to its own folder
# (varkel_base/testing/paths.hpp): no absolute path enters its compile commands.
function(varkel_program_roots target)
  file(RELATIVE_PATH to_source "${CMAKE_CURRENT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  file(RELATIVE_PATH to_build "${CMAKE_CURRENT_BINARY_DIR}" "${PROJECT_BINARY_DIR}")
  target_compile_definitions(${target} PRIVATE "VARKEL_TEST_SOURCE_ROOT=\"${to_source}\""
                                               "VARKEL_TEST_BUILD_ROOT=\"${to_build}\"")
  target_link_libraries(${target} PRIVATE varkel_base_testing)
endfunction()

# How CTest runs a test program. "case": each case in its own process, so `ctest -R` picks one
# (the default, for work on the code). "program": each program runs its cases in one process,
# split into SHARDS processes by GoogleTest's sharding (the test run's choice: opening a GPU
# device or starting under the sanitizers costs more than most cases do). A program whose
# cases are long and independent says SPLIT and keeps one process per case in either mode, so
# its cases still run side by side.
set(VARKEL_TEST_PROCESS "case" CACHE STRING "How CTest runs a test program: case or program")
set_property(CACHE VARKEL_TEST_PROCESS PROPERTY STRINGS case program)

# varkel_add_tests(<target> [SPLIT] [SHARDS <n>] [OPTIMISED] LABEL <labels...> SOURCES <files...> LIBS <libs...>)
# One GoogleTest binary; every test it runs as carries the CTest labels.
# OPTIMISED: the tests' own code does much of the work (long randomized exchanges with an
# oracle through JSON), so it is compiled as the libraries are.
function(varkel_add_tests target)
  cmake_parse_arguments(ARG "SPLIT;OPTIMISED" "SHARDS" "LABEL;SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # The tests' own code is otherwise compiled without optimisation: the code under test comes
  # optimised from its libraries, and the test files, heavy with templates, build in about half
  # the time.
  if(NOT ARG_OPTIMISED)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  varkel_program_roots(${target})
  varkel_label_targets(${target} LABEL ${ARG_LABEL})
  if(VARKEL_TEST_PROCESS STREQUAL "program" AND NOT ARG_SPLIT)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(name ${target})
      if(ARG_SHARDS GREATER 1)
        set(name ${target}/${shard})
      endif()
      add_test(NAME ${name} COMMAND ${target})
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABEL}"
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  # Labels are set once the cases are discovered: a list of them does not survive the
  # discovery's own PROPERTIES.
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  # A binary this build tree did not build stands as one "<target>_NOT_BUILT" test: it carries
  # the labels too, so that a run selecting other labels leaves it out.
  file(WRITE "${labels_script}"
       "if(NOT DEFINED ${target}_TESTS)\n"
       "  set(${target}_TESTS ${target}_NOT_BUILT)\n"
       "endif()\n"
       "foreach(test IN LISTS ${target}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${ARG_LABEL}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_script}")
endfunction()

# varkel_label_targets(<target> LABEL <labels...>)
# The target builds what tests of these labels run: `tests-<label>` builds exactly those, so a
# build that runs only some labels (the sanitizer build) compiles nothing else.
function(varkel_label_targets target)
  cmake_parse_arguments(ARG "" "" "LABEL" ${ARGN})
  foreach(label IN LISTS ARG_LABEL)
    set_property(GLOBAL APPEND PROPERTY VARKEL_TEST_LABELS ${label})
    set_property(GLOBAL APPEND PROPERTY VARKEL_TESTS_OF_${label} ${target})
  endforeach()
endfunction()

# One `tests-<label>` target per label used, called once every library has declared its tests;
# and the two halves of a full test run: `tests-sanitized`, what the tests of the labels listed in
# scripts/deps/sanitized-labels.txt run (the sanitizer build), and `tests-plain`, what every other
# test runs. A test binary carrying a label of each kind belongs to the sanitized half.
function(varkel_add_label_targets)
  file(STRINGS "${PROJECT_SOURCE_DIR}/scripts/deps/sanitized-labels.txt" sanitized REGEX "^[^#]")
  get_property(labels GLOBAL PROPERTY VARKEL_TEST_LABELS)
  list(REMOVE_DUPLICATES labels)
  set(sanitized_targets "")
  set(all_targets "")
  foreach(label IN LISTS labels)
    get_property(targets GLOBAL PROPERTY VARKEL_TESTS_OF_${label})
    add_custom_target(tests-${label})
    add_dependencies(tests-${label} ${targets})
    list(APPEND all_targets ${targets})
    if(label IN_LIST sanitized)
      list(APPEND sanitized_targets ${targets})
    endif()
  endforeach()
  set(plain_targets ${all_targets})
  list(REMOVE_ITEM plain_targets ${sanitized_targets})
  add_custom_target(tests-sanitized)
  add_custom_target(tests-plain)
  if(sanitized_targets)
    add_dependencies(tests-sanitized ${sanitized_targets})
  endif()
  if(plain_targets)
    add_dependencies(tests-plain ${plain_targets})
  endif()
endfunction()

# varkel_add_bench(<target> [OWN_MAIN] SOURCES <files...> LIBS <libs...>)
# OWN_MAIN: the sources define main (to print a summary after the table).
function(varkel_add_bench target)
  if(NOT VARKEL_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  varkel_program_roots(${target})
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${target} PRIVATE benchmark::benchmark_main)
  endif()
  set_property(GLOBAL APPEND PROPERTY VARKEL_BENCHMARKS ${target})
endfunction()

# varkel_batch_sources(<directory>)
# With VARKEL_UNITY, each target of the directory and those below it compiles its own C++ files
# in batches of 16, each batch a file that includes them by a path relative to itself. (CMake's
# own batches name their files by absolute path: a checkout in another folder then misses the
# compiler cache's direct mode and preprocesses every batch again.) Generated files and files
# with settings of their own compile alone.
function(varkel_batch_sources dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # Qt's code generator scans the target's own sources: those targets keep CMake's batches.
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(batch_dir "${binary_dir}/batches/${target}")
    set(members "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
      set(own_settings FALSE)
      foreach(property GENERATED COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value "${path}" DIRECTORY "${dir}" ${property})
        if(value)
          set(own_settings TRUE)
        endif()
      endforeach()
      if(NOT own_settings)
        list(APPEND members "${path}")
      endif()
    endforeach()
    list(LENGTH members count)
    if(count LESS 2)
      continue()
    endif()
    math(EXPR last "${count} - 1")
    set(batches "")
    foreach(first RANGE 0 ${last} 16)
      list(SUBLIST members ${first} 16 batch_members)
      set(content "")
      foreach(path IN LISTS batch_members)
        cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${batch_dir}" OUTPUT_VARIABLE relative)
        string(APPEND content "#include \"${relative}\"\n")
      endforeach()
      list(LENGTH batches index)
      set(batch "${batch_dir}/batch_${index}.cpp")
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${content}" @ONLY)
      list(APPEND batches "${batch}")
    endforeach()
    set_source_files_properties(${members} DIRECTORY "${dir}" PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${batches})
  endforeach()
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    varkel_batch_sources("${subdirectory}")
  endforeach()
endfunction()
