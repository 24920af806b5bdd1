# What a Windows machine and the author of a client need.
install(FILES $<TARGET_FILE:CorvaneFXBSettingsControl> DESTINATION bin)
install(FILES
    "${PROJECT_BINARY_DIR}/interface/${PROJECT_NAME}.h"
    "${PROJECT_BINARY_DIR}/interface/${PROJECT_NAME}_i.c"
    interface/${PROJECT_NAME}.idl
    interface/setting_identifiers.idl
    DESTINATION include)
install(FILES "${PROJECT_BINARY_DIR}/interface/${PROJECT_NAME}.tlb" DESTINATION lib)
# Data go in a folder of the package's name, as the CMake package and its toolchain do below, so that the install
# replaces no other project's files in a prefix that they share.
set(data_folder share/${PROJECT_NAME})
install(FILES examples/default-settings.reg DESTINATION ${data_folder})

# What an audio component needs to own streams, as examples/stream_owner.cpp does: the code of foundation/ and
# persistence/ in one archive, with TinyXML's, so that the order of archives on a command line does not matter.
# The headers keep their folders, since they include each other so; those of persistence/exchange/ speak TinyXML,
# which stays inside.
add_library(stream_owner_library STATIC
    $<TARGET_OBJECTS:foundation> $<TARGET_OBJECTS:persistence> $<TARGET_OBJECTS:tinyxml>)
set_target_properties(stream_owner_library PROPERTIES
    OUTPUT_NAME CorvaneFXBPersistence EXPORT_NAME persistence LINKER_LANGUAGE CXX)
target_compile_features(stream_owner_library INTERFACE cxx_std_20)
target_include_directories(stream_owner_library INTERFACE $<INSTALL_INTERFACE:include>)

# The system libraries that a layer links, and those below it.
function(get_system_libraries target out)
    set(found)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links)
        if(TARGET ${link})
            get_system_libraries(${link} below)
            list(APPEND found ${below})
        elseif(link)
            list(APPEND found ${link})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()
get_system_libraries(persistence system_libraries)
target_link_libraries(stream_owner_library INTERFACE ${system_libraries})

install(TARGETS stream_owner_library EXPORT persistence ARCHIVE DESTINATION lib)
install(DIRECTORY foundation persistence DESTINATION include
    FILES_MATCHING PATTERN "*.h" PATTERN exchange EXCLUDE)
set(package_folder lib/cmake/${PROJECT_NAME})
install(EXPORT persistence NAMESPACE ${PROJECT_NAME}:: FILE ${PROJECT_NAME}Targets.cmake DESTINATION ${package_folder})
install(FILES cmake/package-config.cmake DESTINATION ${package_folder} RENAME ${PROJECT_NAME}Config.cmake)
# The package itself tells a consumer of another architecture what it needs, so the version file does not refuse one.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_NAME}ConfigVersion.cmake COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES "${PROJECT_BINARY_DIR}/${PROJECT_NAME}ConfigVersion.cmake" DESTINATION ${package_folder})
# The toolchain that builds for the archive, which the package names to a consumer that builds for something else.
install(FILES cmake/mingw-w64.cmake DESTINATION ${package_folder})

# TinyXML is linked into the DLL and the archive. Its notice is the comment at the head of its header.
file(READ "${TINYXML_SOURCE_DIR}/tinyxml.h" tinyxml_header LIMIT 4096)
string(REGEX MATCH "^/\\*([^*]*)\\*/" comment "${tinyxml_header}")
file(GENERATE OUTPUT TinyXML-licence.txt CONTENT "CorvaneFXBSettingsControl contains TinyXML.\n${CMAKE_MATCH_1}")
install(FILES "${PROJECT_BINARY_DIR}/TinyXML-licence.txt" DESTINATION ${data_folder})
