# The demo changes nothing in a Wine prefix that it did not make. Where settings without a product ID are there
# already, another's or those that a demo which was killed left, it refuses, says why, and leaves them as they were. In
# a prefix without them, and without the DLL registered, it leaves neither settings nor a registration behind. The test
# leaves the prefix's keys and its registration of the DLL as it found them.
set(corvane "HKLM\\Software\\Corvane")
set(settings "${corvane}\\CorvaneFXB\\CorvaneSettings")
set(server "HKCR\\CLSID\\{F9D104EC-B836-489F-9C77-42D7BD2EFB63}\\InprocServer32")

# query(OUT ARGUMENT...): what reg query lists, without carriage returns; empty for a key that is not there.
function(query out)
    execute_process(COMMAND ${EMULATOR} reg query ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE listed ERROR_QUIET)
    string(REPLACE "\r" "" listed "${listed}")
    if(failed)
        set(listed "")
    endif()
    set(${out} "${listed}" PARENT_SCOPE)
endfunction()

function(registered out)
    query(listed "${server}" /ve)
    string(REGEX MATCH "REG_SZ    ([^\n]+)" found "${listed}")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# Deletes the keys that the test made, registers the DLL again if the test found it registered, and fails.
function(fail text)
    execute_process(COMMAND ${EMULATOR} reg delete "${made}" /f OUTPUT_QUIET ERROR_QUIET)
    registered(now)
    if(registration AND NOT now STREQUAL registration)
        execute_process(COMMAND ${EMULATOR} regsvr32 /s "${registration}")
    endif()
    message(FATAL_ERROR "${text}")
endfunction()

function(run_demo)
    execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" RESULT_VARIABLE result OUTPUT_VARIABLE said
                    ERROR_VARIABLE said)
    set(result "${result}" PARENT_SCOPE)
    set(said "${said}" PARENT_SCOPE)
endfunction()

# Fails unless the keys are as the test found them, and the DLL is not registered.
function(expect_nothing_left after)
    query(keys "${corvane}" /s)
    registered(now)
    if(NOT keys STREQUAL keys_before OR now)
        fail("${after}, the DLL registered is '${now}', and ${corvane} holds:\n${keys}\nIt held:\n${keys_before}")
    endif()
endfunction()

# expect_refusal(WHOSE PATTERN): with a value of somebody else's put into the settings, as by a user who imports their
# own, the demo refuses them, says what matches the pattern, and changes nothing. Gives the pattern's group as matched.
function(expect_refusal whose pattern)
    execute_process(COMMAND ${EMULATOR} reg add "${settings}" /v Own /d "a value of its own" /f OUTPUT_QUIET
                    RESULT_VARIABLE failed)
    if(failed)
        fail("Cannot write into ${settings}")
    endif()
    query(before "${settings}" /s)
    run_demo()
    query(after "${settings}" /s)
    if(NOT after STREQUAL before)
        fail("The demo changed ${whose} settings. They were:\n${before}\nThey are now:\n${after}")
    endif()
    if(result EQUAL 0 OR NOT said MATCHES "${pattern}")
        fail("The demo did not refuse ${whose} settings as it should (${result}):\n${said}")
    endif()
    set(matched "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

query(found "${settings}")
if(found)
    message(FATAL_ERROR "The prefix holds settings without a product ID, which this test would change:\n${found}")
endif()
query(keys_before "${corvane}" /s)
registered(registration)
# The highest key that the test, or a demo, makes.
set(made "${settings}")
foreach(parent IN ITEMS "${corvane}\\CorvaneFXB" "${corvane}")
    query(found "${parent}")
    if(NOT found)
        set(made "${parent}")
    endif()
endforeach()

expect_refusal("somebody else's" "holds settings in .*Run it in a prefix without them")
execute_process(COMMAND ${EMULATOR} reg delete "${made}" /f OUTPUT_QUIET ERROR_QUIET)

# From here on the DLL is not registered, so that each demo registers it.
if(registration)
    execute_process(COMMAND ${EMULATOR} regsvr32 /u /s "${registration}")
endif()

# A demo killed once it has registered the DLL, and then settings imported over what it left. It is stopped first, and
# killed once each process that it started has ended, so that nothing of it goes on.
set(kill_the_demo [=[
"$1" "$2" >"$3" 2>&1 &
demo=$!
tries=0
until grep -q "Importing the default settings" "$3"; do
    tries=$((tries + 1))
    if [ $tries -gt 300 ] || ! kill -0 $demo 2>/dev/null; then kill -KILL $demo; exit 1; fi
    sleep 0.1
done
kill -STOP $demo
for child in $(ps -o pid= --ppid $demo); do
    while ps -o stat= -p $child | grep -qv Z; do sleep 0.1; done
done
kill -KILL $demo
wait $demo
]=])
set(log "${BUILD}/killed-demo.log")
execute_process(COMMAND sh -c "${kill_the_demo}" sh "${SOURCE}/examples/demo.sh" "${BUILD}" "${log}"
                RESULT_VARIABLE failed)
file(READ "${log}" said)
file(REMOVE "${log}")
if(NOT failed EQUAL 137)
    fail("The demo did not come to its import (${failed}):\n${said}")
endif()
expect_refusal("a killed demo's" "that a demo which was killed left there.*run the demo again: ([^\n]*)")
set(removal "${matched}")
# What it tells the user to run removes just what the killed demo made: its keys and its registration.
execute_process(COMMAND sh -c "${removal}" OUTPUT_QUIET ERROR_QUIET)
expect_nothing_left("After the removal that the demo gave, ${removal}")

# A demo in a prefix without settings and without the DLL registered takes both away again.
run_demo()
if(NOT result EQUAL 0)
    fail("The demo failed (${result}):\n${said}")
endif()
expect_nothing_left("After a demo that said\n${said}")

if(registration)
    execute_process(COMMAND ${EMULATOR} regsvr32 /s "${registration}" RESULT_VARIABLE failed)
    registered(now)
    if(failed OR NOT now STREQUAL registration)
        message(FATAL_ERROR "The test cannot register the DLL again as it found it, ${registration}")
    endif()
endif()
