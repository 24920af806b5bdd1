# Cross-builds for 64-bit Windows with MinGW-w64's GCC, and runs what it builds under Wine. The install lays this out
# for the projects that link the archive.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Debian's wine64 has no preloader: with the address space laid out at random, about one start in 8,000 fails. Some
# containers do not let a process turn that off.
execute_process(COMMAND setarch ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true RESULT_VARIABLE random_only OUTPUT_QUIET
                ERROR_QUIET)
if(random_only)
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR setarch ${CMAKE_HOST_SYSTEM_PROCESSOR} -R wine)
endif()
