# What `cmake --install` puts in place: the filter library and its public C
# headers, the host library and its C++ headers, rfxdump and its search
# engine handlers (share/zazid), pkg-config files
# (zazid for the filter, zazid-host for the host library) and a CMake
# package (find_package(zazid) gives zazid::zazid_ori, zazid::headers and
# zazid::host).
include(CMakePackageConfigHelpers)

set(ZAZID_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zazid)

# The headers alone, for hosts that load the filter with dlopen.
add_library(zazid_headers INTERFACE)
target_include_directories(zazid_headers INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(zazid_headers PROPERTIES EXPORT_NAME headers)

install(TARGETS zazid_ori zazid_headers zazid_host EXPORT zazidTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zazid
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")

if(TARGET rfxdump)
    install(TARGETS rfxdump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS rfxdump_xlsx rfxdump_sqlite LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/rfxdump)
    # What desktop search engines need to index .rfx files through rfxdump
    # (README, "Desktop search"): the handler, Omega's indexer with it, and
    # Recoll's configuration lines, which name the handler where it is
    # installed (so they are written at install time, as the pkg-config files).
    set(ZAZID_SEARCH_DIR ${CMAKE_INSTALL_DATADIR}/zazid)
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/search/rfx-to-html
                     ${PROJECT_SOURCE_DIR}/tools/search/omindex-rfx
        DESTINATION ${ZAZID_SEARCH_DIR})
    install(FILES ${PROJECT_SOURCE_DIR}/tools/search/recoll/mimemap
        DESTINATION ${ZAZID_SEARCH_DIR}/recoll)
    install(CODE "
        set(ZAZID_RFX_TO_HTML \"\${CMAKE_INSTALL_PREFIX}/${ZAZID_SEARCH_DIR}/rfx-to-html\")
        set(mimeconf \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZAZID_SEARCH_DIR}/recoll/mimeconf\")
        message(STATUS \"Installing: \${mimeconf}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/tools/search/recoll/mimeconf.in\" \"\${mimeconf}\" @ONLY)
    ")
endif()

install(EXPORT zazidTargets NAMESPACE zazid:: DESTINATION ${ZAZID_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zazidConfig.cmake.in
    ${PROJECT_BINARY_DIR}/zazidConfig.cmake
    INSTALL_DESTINATION ${ZAZID_CMAKE_PACKAGE_DIR}
    PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zazidConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zazidConfig.cmake ${PROJECT_BINARY_DIR}/zazidConfigVersion.cmake
    DESTINATION ${ZAZID_CMAKE_PACKAGE_DIR})

# The pkg-config files are written at install time, so that they name the
# prefix actually installed to (cmake --install --prefix DIR).
foreach(package zazid zazid-host)
    install(CODE "
        set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
        set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
        set(PROJECT_VERSION \"${PROJECT_VERSION}\")
        set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
        set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${package}.pc\")
        message(STATUS \"Installing: \${pc}\")
        configure_file(\"${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in\" \"\${pc}\" @ONLY)
    ")
endforeach()
