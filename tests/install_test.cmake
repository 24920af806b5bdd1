# Installs into a fresh folder, and builds the README's first client with nothing but what is there.
set(prefix "${BUILD}/installed")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${prefix}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND "${COMPILER}" "-I${prefix}/include" "${BUILD}/examples/first_client.cpp" -lole32 -o "${prefix}/client.exe"
    COMMAND_ERROR_IS_FATAL ANY)

file(READ "${prefix}/share/TinyXML-licence.txt" notice)
if(NOT notice MATCHES "This notice may not be removed")
    message(FATAL_ERROR "TinyXML's notice is incomplete:\n${notice}")
endif()
