# What `cmake --install` puts in place: the filter library and its public C
# headers, the host library and its C++ headers, rfxdump, pkg-config files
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
