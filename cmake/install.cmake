# Installs the libraries, the public headers, pkg-config files and a CMake package.

include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vorn)
install(TARGETS vorn vorn_cms vorn_threads EXPORT vorn)
install(DIRECTORY include/vorn TYPE INCLUDE)
install(EXPORT vorn NAMESPACE vorn:: FILE vorn-config.cmake DESTINATION ${package_dir})
write_basic_package_version_file(vorn-config-version.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vorn-config-version.cmake DESTINATION ${package_dir})

# The files find their prefix from their own place, so it may be chosen at install time.
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
function(vorn_install_pkg_config name description)
  configure_file(cmake/library.pc.in lib${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/lib${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
vorn_install_pkg_config(vorn "JPEG XL decoder and encoder")
vorn_install_pkg_config(vorn_cms "Default colour management for Vorn")
vorn_install_pkg_config(vorn_threads "Thread pools for Vorn")
