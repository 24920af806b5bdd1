# TinyXML 2.6, built from its source. ./dev puts Debian's patched copy into the build folder.
set(TINYXML_SOURCE_DIR "${PROJECT_BINARY_DIR}/tinyxml/source" CACHE PATH "Folder that holds the source of TinyXML 2.6")
if(NOT EXISTS "${TINYXML_SOURCE_DIR}/tinyxml.cpp")
    message(FATAL_ERROR "There is no TinyXML in ${TINYXML_SOURCE_DIR}. Run ./dev build, or set TINYXML_SOURCE_DIR.")
endif()

add_library(tinyxml STATIC
    "${TINYXML_SOURCE_DIR}/tinystr.cpp"
    "${TINYXML_SOURCE_DIR}/tinyxml.cpp"
    "${TINYXML_SOURCE_DIR}/tinyxmlerror.cpp"
    "${TINYXML_SOURCE_DIR}/tinyxmlparser.cpp")
target_include_directories(tinyxml SYSTEM PUBLIC "${TINYXML_SOURCE_DIR}")
# Malformed input can trip its assertions, and no file may abort the host, in any kind of build.
target_compile_definitions(tinyxml PRIVATE NDEBUG)
