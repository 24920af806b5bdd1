# The demo changes nothing in a Wine prefix that it did not make. Where settings without a product ID are there
# already, another's or those that a demo which was killed left, it refuses, says why, and leaves them as they were. In
# a prefix without them, and without the DLL registered, it leaves neither settings nor a registration behind.
# The test runs in a Wine prefix of its own, which it resets at its start, so that nothing of a run that ctest killed
# reaches the next: neither keys, nor a registration, nor a process. Every wait has a limit.
set(corvane "HKLM\\Software\\Corvane")
set(settings "${corvane}\\CorvaneFXB\\CorvaneSettings")
set(server "HKCR\\CLSID\\{F9D104EC-B836-489F-9C77-42D7BD2EFB63}\\InprocServer32")
set(own "${BUILD}/demo-test")
# The registry of the prefix as it was made, which each run starts from.
set(fresh "${own}/fresh")
set(registry_files system.reg user.reg userdef.reg)
# Seconds, well above what one Wine program, one demo or the making of a prefix takes on a machine under heavy load,
# and well inside the test's TIMEOUT.
set(program_limit 30)
set(demo_limit 60)
set(making_limit 60)

set(ENV{WINEPREFIX} "${own}/wine")
set(ENV{WINEARCH} win64)
# As ./dev sets them: no offer to install .NET or a browser, no menu entries, and no debugger to wait for after a crash.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d")
if(NOT DEFINED ENV{WINEDEBUG})
    set(ENV{WINEDEBUG} -all)
endif()
# Wine keeps its server's folder there, and the demo its pipes, so that they go with the test's folder.
set(ENV{TMPDIR} "${own}/tmp")

# wine(LIMIT ARGUMENT...): runs a Wine program in the prefix, with no pipe of ours for its background processes to hold.
function(wine limit)
    execute_process(COMMAND ${EMULATOR} ${ARGN} INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                    TIMEOUT ${limit} RESULT_VARIABLE failed)
    set(failed "${failed}" PARENT_SCOPE)
endfunction()

# Stops the prefix's Wine server, and with it every process that runs in the prefix, and removes their temporary files.
function(stop_wine)
    execute_process(COMMAND wineserver -k TIMEOUT ${program_limit} OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE_RECURSE "$ENV{TMPDIR}")
    file(MAKE_DIRECTORY "$ENV{TMPDIR}")
endfunction()

function(fail text)
    stop_wine()
    message(FATAL_ERROR "${text}")
endfunction()

# query(OUT ARGUMENT...): what reg query lists, without carriage returns; empty for a key that is not there.
function(query out)
    execute_process(COMMAND ${EMULATOR} reg query ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE listed ERROR_QUIET
                    TIMEOUT ${program_limit})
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

function(run_demo)
    execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" RESULT_VARIABLE result OUTPUT_VARIABLE said
                    ERROR_VARIABLE said TIMEOUT ${demo_limit})
    set(result "${result}" PARENT_SCOPE)
    set(said "${said}" PARENT_SCOPE)
endfunction()

# Fails unless the prefix holds no settings and the DLL is not registered, as it was made.
function(expect_nothing_left after)
    query(keys "${corvane}" /s)
    registered(now)
    if(keys OR now)
        fail("${after}, the DLL registered is '${now}', and ${corvane} holds:\n${keys}")
    endif()
endfunction()

# expect_refusal(WHOSE PATTERN): with a value of somebody else's put into the settings, as by a user who imports their
# own, the demo refuses them, says what matches the pattern, and changes nothing. Gives the pattern's group as matched.
function(expect_refusal whose pattern)
    execute_process(COMMAND ${EMULATOR} reg add "${settings}" /v Own /d "a value of its own" /f OUTPUT_QUIET
                    ERROR_QUIET RESULT_VARIABLE failed TIMEOUT ${program_limit})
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

# One run at a time: a run whose ctest was killed goes on alone, and holds the lock until it ends. A run that ctest
# killed holds nothing, but may have left its server, and processes in it, which stop_wine ends.
file(MAKE_DIRECTORY "${own}")
file(LOCK "${own}/lock" GUARD PROCESS TIMEOUT ${demo_limit} RESULT_VARIABLE locked)
if(locked)
    message(FATAL_ERROR "Another run of this test still uses ${own}: ${locked}")
endif()
stop_wine()
if(EXISTS "${fresh}")
    list(TRANSFORM registry_files PREPEND "${fresh}/" OUTPUT_VARIABLE saved)
    file(COPY ${saved} DESTINATION "$ENV{WINEPREFIX}")
else()
    file(REMOVE_RECURSE "$ENV{WINEPREFIX}")
    wine(${making_limit} wineboot -i)
    if(failed)
        fail("Wine cannot make a prefix in $ENV{WINEPREFIX}: ${failed}")
    endif()
    # With the null driver, windows and broadcasts work without a display.
    wine(${program_limit} reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f)
    # The server saves the registry as it stops, and reads the driver as it starts.
    stop_wine()
    list(TRANSFORM registry_files PREPEND "$ENV{WINEPREFIX}/" OUTPUT_VARIABLE made)
    file(COPY ${made} DESTINATION "${fresh}.new")
    file(RENAME "${fresh}.new" "${fresh}")
endif()
# One server for the run, with its background processes and the desktop, which regsvr32 would start otherwise, holding
# no pipe of ours. It ends by itself a few seconds after the last program of a run that ctest killed.
execute_process(COMMAND wineserver -p10 INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                TIMEOUT ${program_limit})
wine(${program_limit} wineboot)
wine(${program_limit} rundll32 user32.dll,GetDesktopWindow)
expect_nothing_left("In a fresh prefix")

# Somebody else's settings: without a mark, or with one that names a key which no demo makes.
set(others "holds settings in .*Run it in a prefix without them, or remove them first if nothing needs them: ([^\n]*)")
expect_refusal("somebody else's" "${others}")
foreach(mark IN ITEMS "HKLM\\Software" "${corvane}' /f; echo INJECTED; echo '")
    execute_process(COMMAND ${EMULATOR} reg add "${settings}" /v MadeByTheDemo /d "${mark}" /f OUTPUT_QUIET
                    ERROR_QUIET RESULT_VARIABLE failed TIMEOUT ${program_limit})
    if(failed)
        fail("Cannot mark ${settings}")
    endif()
    expect_refusal("somebody else's, marked ${mark}," "${others}")
    # The command that it gives runs nothing but Wine.
    execute_process(COMMAND sh -c "wine() { :; }; ${matched}" OUTPUT_VARIABLE ran ERROR_VARIABLE ran
                    TIMEOUT ${program_limit})
    if(ran MATCHES "INJECTED")
        fail("With the mark ${mark}, the demo gives a command that runs more than Wine: ${matched}")
    endif()
endforeach()
execute_process(COMMAND ${EMULATOR} reg delete "${corvane}" /f OUTPUT_QUIET ERROR_QUIET TIMEOUT ${program_limit})

# A demo killed once it has registered the DLL and imported the settings, and then settings imported over what it left.
# It is killed as a user would kill it, by SIGKILL, so that none of its clean-up runs, and sh says 128 + 9.
execute_process(COMMAND sh -c "CORVANE_DEMO_TEST_KILL_AFTER_IMPORT=yes \"$@\"; exit $?"
                        sh "${SOURCE}/examples/demo.sh" "${BUILD}"
                RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said TIMEOUT ${demo_limit})
if(NOT result EQUAL 137 OR NOT said MATCHES "Importing the default settings")
    fail("The demo was not killed after its import (${result}):\n${said}")
endif()
expect_refusal("a killed demo's" "that a demo which was killed left there.*run the demo again: ([^\n]*)")
set(removal "${matched}")
# What it tells the user to run removes just what the killed demo made: its keys and its registration.
execute_process(COMMAND sh -c "${removal}" OUTPUT_QUIET ERROR_QUIET TIMEOUT ${program_limit})
expect_nothing_left("After the removal that the demo gave, ${removal}")

# A demo in a prefix without settings and without the DLL registered takes both away again.
run_demo()
if(NOT result EQUAL 0)
    fail("The demo failed (${result}):\n${said}")
endif()
expect_nothing_left("After a demo that said\n${said}")
stop_wine()
