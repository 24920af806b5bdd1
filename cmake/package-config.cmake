# The package of the archive that a stream's owner links. The archive holds code for 64-bit Windows that calls the
# C++ runtime of MinGW-w64's GCC, so only that compiler can link it. A project that builds for anything else is told
# so here, at configure, rather than by its first include or its link.
if(NOT (CMAKE_SYSTEM_NAME STREQUAL "Windows" AND MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
        AND CMAKE_SIZEOF_VOID_P EQUAL 8))
    if(CMAKE_CXX_COMPILER_ID)
        math(EXPR _corvane_bits "${CMAKE_SIZEOF_VOID_P} * 8")
        string(CONCAT _corvane_found
               "compiles C++ with ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} for ${_corvane_bits}-bit "
               "${CMAKE_SYSTEM_NAME}. Configure it anew, in an empty build folder, with --toolchain "
               "${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake, or with -DCMAKE_SYSTEM_NAME=Windows "
               "-DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix.")
    else()
        set(_corvane_found "compiles no C++: add CXX to the languages of its project().")
    endif()
    set(CorvaneFXBSettingsControl_NOT_FOUND_MESSAGE
        "It needs C++ compiled for 64-bit Windows by MinGW-w64's GCC, and this project ${_corvane_found}")
    set(CorvaneFXBSettingsControl_FOUND FALSE)
    unset(_corvane_bits)
    unset(_corvane_found)
    return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/CorvaneFXBSettingsControlTargets.cmake")
