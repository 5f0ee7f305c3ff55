# SPDX-License-Identifier: BSD-2-Clause
# What `cmake --install` puts in place besides the library (src/) and the
# tool (tools/): the public header, a pkg-config file and a CMake package
# that gives the imported target ro3dizorev::ro3dizorev.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_SOURCE_DIR}/include/ro3dizorev.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(RO3DIZOREV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ro3dizorev)
install(EXPORT ro3dizorevTargets NAMESPACE ro3dizorev:: DESTINATION ${RO3DIZOREV_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ro3dizorevConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ro3dizorevConfig.cmake
  INSTALL_DESTINATION ${RO3DIZOREV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ro3dizorevConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ro3dizorevConfig.cmake ${PROJECT_BINARY_DIR}/ro3dizorevConfigVersion.cmake
  DESTINATION ${RO3DIZOREV_CMAKE_DIR})

# The pkg-config file names its folders relative to its own prefix, so that
# an installed tree may be moved.
file(RELATIVE_PATH RO3DIZOREV_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" RO3DIZOREV_PC_TO_PREFIX "${RO3DIZOREV_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/ro3dizorev.pc.in ${PROJECT_BINARY_DIR}/ro3dizorev.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ro3dizorev.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
