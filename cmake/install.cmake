# What a Windows machine and the author of a client need.
install(FILES $<TARGET_FILE:CorvaneFXBSettingsControl> DESTINATION bin)
install(FILES
    "${PROJECT_BINARY_DIR}/interface/${PROJECT_NAME}.h"
    "${PROJECT_BINARY_DIR}/interface/${PROJECT_NAME}_i.c"
    interface/${PROJECT_NAME}.idl
    interface/setting_identifiers.idl
    DESTINATION include)
install(FILES "${PROJECT_BINARY_DIR}/interface/${PROJECT_NAME}.tlb" DESTINATION lib)
install(FILES examples/default-settings.reg DESTINATION share)

# TinyXML is linked into the DLL. Its notice is the comment at the head of its header.
file(READ "${TINYXML_SOURCE_DIR}/tinyxml.h" tinyxml_header LIMIT 4096)
string(REGEX MATCH "^/\\*([^*]*)\\*/" comment "${tinyxml_header}")
file(GENERATE OUTPUT TinyXML-licence.txt CONTENT "CorvaneFXBSettingsControl contains TinyXML.\n${CMAKE_MATCH_1}")
install(FILES "${PROJECT_BINARY_DIR}/TinyXML-licence.txt" DESTINATION share)
