# Installs, and builds with nothing but a copy of what is there, as the README says: its first client, the examples,
# and a client that names the GUIDs. That last one runs, makes both controls and looks a method up by name. The stream
# owner is built both ways, by the README's own command and CMake project, and each runs the demo beside the others.
set(staging "${BUILD}/install-staging/CorvaneFXB")
set(work "${BUILD}/installed")
set(prefix "${work}/CorvaneFXB")
file(REMOVE_RECURSE "${staging}" "${work}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${staging}" COMMAND_ERROR_IS_FATAL ANY)
# At another depth, and with the original gone: a path into it, or up out of it, finds nothing.
file(COPY "${staging}/" DESTINATION "${prefix}")
file(REMOVE_RECURSE "${BUILD}/install-staging")
file(GLOB_RECURSE texts "${prefix}/*.cmake" "${prefix}/*.h")
foreach(text IN LISTS texts)
    file(READ "${text}" content)
    foreach(folder IN ITEMS "${SOURCE}" "${BUILD}")
        string(FIND "${content}" "${folder}" at)
        if(at GREATER -1)
            message(FATAL_ERROR "${text} names the source or the build folder")
        endif()
    endforeach()
endforeach()

function(build_client name)
    execute_process(
        COMMAND "${COMPILER}" "-I${prefix}/include" ${ARGN} -lole32 -loleaut32 -luuid -static -o "${work}/${name}.exe"
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

build_client(first_client "${BUILD}/examples/first_client.cpp")
build_client(listener "${SOURCE}/examples/listener.cpp")
build_client(writer "${SOURCE}/examples/writer.cpp")
build_client(guid_client "${SOURCE}/tests/install_test_client.cpp" "${prefix}/include/CorvaneFXBSettingsControl_i.c")
execute_process(COMMAND ${EMULATOR} "${work}/guid_client.exe" COMMAND_ERROR_IS_FATAL ANY)

# The stream owner's builds, as the README gives them: its commands run by the shell, in a folder that holds the copy,
# the example and the README's CMakeLists.txt.
file(READ "${SOURCE}/README.md" readme)
function(run_readme_command start)
    string(REGEX MATCH "\n    (${start}([^\n]*\\\\\n)*[^\n]*)" found "${readme}")
    if(NOT found)
        message(FATAL_ERROR "The README has no command that starts with ${start}")
    endif()
    execute_process(COMMAND sh -c "${CMAKE_MATCH_1}" WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
file(COPY "${SOURCE}/examples/stream_owner.cpp" DESTINATION "${work}")
string(REGEX MATCH "```cmake\n([^`]*)```" project "${readme}")
file(WRITE "${work}/CMakeLists.txt" "${CMAKE_MATCH_1}")

run_readme_command("x86_64-w64-mingw32-g\\+\\+-posix -std=c\\+\\+20")
execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" "${work}" COMMAND_ERROR_IS_FATAL ANY)
run_readme_command("cmake -B build")
run_readme_command("cmake --build build")
file(COPY_FILE "${work}/build/stream_owner.exe" "${work}/stream_owner.exe")
execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" "${work}" COMMAND_ERROR_IS_FATAL ANY)

# Without the toolchain, CMake takes the host's compiler, and the package refuses it at configure with what it needs.
execute_process(COMMAND "${CMAKE_COMMAND}" -B host-build -G Ninja -DCMAKE_PREFIX_PATH=CorvaneFXB
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE said)
string(REGEX REPLACE "[ \n]+" " " said "${said}")
if(NOT failed OR NOT said MATCHES "It needs C\\+\\+ compiled for 64-bit Windows by MinGW-w64's GCC, and this project "
   OR NOT said MATCHES "--toolchain ([^ ,]+),")
    message(FATAL_ERROR "The host's compiler was not refused as it should be:\n${said}")
elseif(NOT EXISTS "${CMAKE_MATCH_1}")
    message(FATAL_ERROR "The refusal names a toolchain that is not there:\n${said}")
endif()

# The default settings, where the README imports them from. Wine forgets a key that has no value and only volatile
# subkeys at a restart of its server.
if(NOT readme MATCHES "\n    reg import ([^\n]+)\n")
    message(FATAL_ERROR "The README imports no default settings")
endif()
string(REPLACE "\\" "/" imported "${CMAKE_MATCH_1}")
file(READ "${prefix}/${imported}" settings)
foreach(kept IN ITEMS Streams NotificationClients)
    if(NOT settings MATCHES "\\\\${kept}]\r?\n\"KeepsThisKeyThroughARestart\"=\"")
        message(FATAL_ERROR "The default settings give ${kept} no value that keeps it")
    endif()
endforeach()

# In a prefix that other projects share, the install's data replace none of theirs.
file(GLOB shared LIST_DIRECTORIES true RELATIVE "${prefix}/share" "${prefix}/share/*")
if(NOT shared STREQUAL "CorvaneFXBSettingsControl")
    message(FATAL_ERROR "The install lays out more than a folder of its own in share/: ${shared}")
endif()
file(READ "${prefix}/share/CorvaneFXBSettingsControl/TinyXML-licence.txt" notice)
if(NOT notice MATCHES "This notice may not be removed")
    message(FATAL_ERROR "TinyXML's notice is incomplete:\n${notice}")
endif()
