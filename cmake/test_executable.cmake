# One test executable of the suites under tests/, with its tests:
#
#   kep_test_executable(<target>
#     SOURCES <file>...              the program's sources
#     LABEL host|emu|dosbox|peer|bench
#     PREFIX <name.>                 each GoogleTest case as its own ctest test,
#                                    named <name.><Suite>.<Case>
#   | TEST <name>                    the whole program as one ctest test
#   | NO_TEST                        built only (a benchmark run by hand)
#     DOS_EXES <name>_exe...         DOS executables it runs: built first, and
#                                    each path reaches the code as <NAME>_EXE
#     LIBS <library>...              linked besides GoogleTest's main
#     DEFINITIONS <NAME=value>...    further compile definitions
#     DEPENDS <target>...            further targets built first
#     TIMEOUT <seconds>  DISCOVERY_TIMEOUT <seconds>
#     OWN_MAIN                       the program has its own main()
#     WARNINGS)                      -Wall -Wextra
#
# A folder under tests/ keeps one prefix for all its tests (tests/viewer:
# "viewer."), so that `ctest -R` picks a folder's tests and no other's.
function(kep_test_executable target)
  cmake_parse_arguments(A "NO_TEST;OWN_MAIN;WARNINGS" "LABEL;PREFIX;TEST;TIMEOUT;DISCOVERY_TIMEOUT"
                        "SOURCES;DOS_EXES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kep_test_executable(${target}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT A_LABEL MATCHES "^(host|emu|dosbox|peer|bench)$")
    message(FATAL_ERROR "kep_test_executable(${target}): LABEL host, emu, dosbox, peer or bench")
  endif()
  if(NOT A_NO_TEST AND (A_PREFIX AND A_TEST OR NOT A_PREFIX AND NOT A_TEST))
    message(FATAL_ERROR "kep_test_executable(${target}): one of PREFIX, TEST or NO_TEST")
  endif()

  add_executable(${target} ${A_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${A_LIBS})
  if(NOT A_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  endif()
  if(A_WARNINGS)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
  foreach(exe ${A_DOS_EXES})
    if(NOT exe MATCHES "_exe$")
      message(FATAL_ERROR "kep_test_executable(${target}): DOS_EXES names targets <name>_exe, not ${exe}")
    endif()
    string(REGEX REPLACE "_exe$" "_EXE" macro ${exe})
    string(TOUPPER ${macro} macro)
    target_compile_definitions(${target} PRIVATE ${macro}="$<TARGET_PROPERTY:${exe},DOS_EXE>")
  endforeach()
  target_compile_definitions(${target} PRIVATE ${A_DEFINITIONS})
  if(A_DOS_EXES OR A_DEPENDS)
    add_dependencies(${target} ${A_DOS_EXES} ${A_DEPENDS})
  endif()

  set(properties LABELS ${A_LABEL})
  if(A_TIMEOUT)
    list(APPEND properties TIMEOUT ${A_TIMEOUT})
  endif()
  if(A_TEST)
    add_test(NAME ${A_TEST} COMMAND ${target})
    set_tests_properties(${A_TEST} PROPERTIES ${properties})
  elseif(A_PREFIX)
    set(discovery)
    if(A_DISCOVERY_TIMEOUT)
      set(discovery DISCOVERY_TIMEOUT ${A_DISCOVERY_TIMEOUT})
    endif()
    gtest_discover_tests(${target} TEST_PREFIX ${A_PREFIX} ${discovery} PROPERTIES ${properties})
  endif()
endfunction()
