# Installs into a fresh folder, and builds with nothing but what is there, as the README says: its first client, the
# two examples of COM clients, and a client that names the GUIDs. That last one runs, and makes both controls.
set(prefix "${BUILD}/installed")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}" COMMAND_ERROR_IS_FATAL ANY)

function(build_client name)
    execute_process(
        COMMAND "${COMPILER}" "-I${prefix}/include" ${ARGN} -lole32 -loleaut32 -static -o "${prefix}/${name}.exe"
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

build_client(first_client "${BUILD}/examples/first_client.cpp")
build_client(listener "${SOURCE}/examples/listener.cpp")
build_client(writer "${SOURCE}/examples/writer.cpp")
build_client(guid_client "${SOURCE}/tests/install_test_client.cpp" "${prefix}/include/CorvaneFXBSettingsControl_i.c")
execute_process(COMMAND ${EMULATOR} "${prefix}/guid_client.exe" COMMAND_ERROR_IS_FATAL ANY)

file(READ "${prefix}/share/TinyXML-licence.txt" notice)
if(NOT notice MATCHES "This notice may not be removed")
    message(FATAL_ERROR "TinyXML's notice is incomplete:\n${notice}")
endif()
