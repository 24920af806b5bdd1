# Installs, and builds with nothing but a copy of what is there, as the README says: its first client, the examples,
# and a client that names the GUIDs. That last one runs, makes both controls and looks a method up by name. The stream
# owner is built both ways, by one command and through the CMake package, and each runs the demo beside the others.
set(staging "${BUILD}/install-staging/CorvaneFXB")
set(prefix "${BUILD}/installed")
file(REMOVE_RECURSE "${staging}" "${prefix}")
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
        COMMAND "${COMPILER}" "-I${prefix}/include" ${ARGN} -lole32 -loleaut32 -luuid -static -o "${prefix}/${name}.exe"
        COMMAND_ERROR_IS_FATAL ANY)
endfunction()

build_client(first_client "${BUILD}/examples/first_client.cpp")
build_client(listener "${SOURCE}/examples/listener.cpp")
build_client(writer "${SOURCE}/examples/writer.cpp")
build_client(guid_client "${SOURCE}/tests/install_test_client.cpp" "${prefix}/include/CorvaneFXBSettingsControl_i.c")
execute_process(COMMAND ${EMULATOR} "${prefix}/guid_client.exe" COMMAND_ERROR_IS_FATAL ANY)

file(GLOB archives "${prefix}/lib/*.a")
execute_process(
    COMMAND "${COMPILER}" -std=c++20 "-I${prefix}/include" "${SOURCE}/examples/stream_owner.cpp" ${archives} -lole32
            -loleaut32 -luuid -ladvapi32 -lntdll -lrpcrt4 -static -o "${prefix}/stream_owner.exe"
    COMMAND_ERROR_IS_FATAL ANY)
set(package_build "${prefix}/package-build")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}/tests/install_test_owner" -B "${package_build}" -G Ninja
            -DCMAKE_SYSTEM_NAME=Windows "-DCMAKE_CXX_COMPILER=${COMPILER}" -DCMAKE_EXE_LINKER_FLAGS=-static
            "-DCMAKE_PREFIX_PATH=${prefix}" "-DSTREAM_OWNER_SOURCE=${SOURCE}/examples/stream_owner.cpp"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${package_build}" COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" "${prefix}" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${package_build}/stream_owner.exe" "${prefix}/stream_owner.exe")
execute_process(COMMAND "${SOURCE}/examples/demo.sh" "${BUILD}" "${prefix}" COMMAND_ERROR_IS_FATAL ANY)

# Wine forgets a key that has no value and only volatile subkeys at a restart of its server.
file(READ "${prefix}/share/default-settings.reg" settings)
foreach(kept IN ITEMS Streams NotificationClients)
    if(NOT settings MATCHES "\\\\${kept}]\r?\n\"KeepsThisKeyThroughARestart\"=\"")
        message(FATAL_ERROR "The default settings give ${kept} no value that keeps it")
    endif()
endforeach()

file(READ "${prefix}/share/TinyXML-licence.txt" notice)
if(NOT notice MATCHES "This notice may not be removed")
    message(FATAL_ERROR "TinyXML's notice is incomplete:\n${notice}")
endif()
