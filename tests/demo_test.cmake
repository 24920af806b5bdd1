# The demo changes nothing in a Wine prefix that it did not make: where settings without a product ID are there already,
# it refuses, says why, and leaves them as they were.
set(settings "HKLM\\Software\\Corvane\\CorvaneFXB\\CorvaneSettings")
execute_process(COMMAND ${EMULATOR} reg add "${settings}" /v Own /d "a value of its own" /f OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" RESULT_VARIABLE result OUTPUT_VARIABLE said
                ERROR_VARIABLE said)
execute_process(COMMAND ${EMULATOR} reg query "${settings}" /s OUTPUT_VARIABLE left ERROR_QUIET)
execute_process(COMMAND ${EMULATOR} reg delete "${settings}" /f OUTPUT_QUIET ERROR_QUIET)

string(REPLACE "\r" "" left "${left}")
string(REPLACE "HKLM" "\nHKEY_LOCAL_MACHINE" listing "${settings}\n    Own    REG_SZ    a value of its own\n\n")
if(NOT left STREQUAL listing)
    message(FATAL_ERROR "The demo changed settings that it did not make. They are now:\n${left}")
endif()
if(result EQUAL 0 OR NOT said MATCHES "holds settings in .*Run it in a prefix without them")
    message(FATAL_ERROR "The demo did not refuse the prefix as it should (${result}):\n${said}")
endif()
