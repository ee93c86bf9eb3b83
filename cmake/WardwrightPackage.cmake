# The installed package: libraries, headers under include/Wardwright, and the CMake
# package files, so that an application writes
#   find_package(Wardwright 0.1 REQUIRED)
#   target_link_libraries(app PRIVATE Wardwright::Core)
include(CMakePackageConfigHelpers)

set(WARDWRIGHT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Wardwright)
install(EXPORT WardwrightTargets NAMESPACE Wardwright:: DESTINATION ${WARDWRIGHT_CMAKE_DIR})
configure_package_config_file(cmake/WardwrightConfig.cmake.in
  ${PROJECT_BINARY_DIR}/WardwrightConfig.cmake INSTALL_DESTINATION ${WARDWRIGHT_CMAKE_DIR})
# 0.x releases are compatible within their minor version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/WardwrightConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/WardwrightConfig.cmake ${PROJECT_BINARY_DIR}/WardwrightConfigVersion.cmake
  DESTINATION ${WARDWRIGHT_CMAKE_DIR})
