# Fails when a test in this build folder carries none of the labels the
# README's commands select by (host, emu, dosbox, peer, bench): such a test would
# run only in the full suite.
execute_process(COMMAND ${CTEST} -N -LE "host|emu|dosbox|peer|bench"
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${rc}):\n${listing}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" unlabelled "${listing}")
if(unlabelled)
  string(REPLACE ";" "\n" unlabelled "${unlabelled}")
  message(FATAL_ERROR "tests without a label:\n${unlabelled}")
endif()
message(STATUS "every test has a label")
