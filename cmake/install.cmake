# What `cmake --install` puts under the prefix: the module, the tools, the
# public headers (never the port's Windows-named ones), a pkg-config file and
# a CMake package.
include(CMakePackageConfigHelpers)

install(TARGETS ZARAZOD2 EXPORT ZARAZOD2Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zarazod
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
# The interface target that carries the include path for the exported one.
install(TARGETS zz_headers EXPORT ZARAZOD2Targets)

install(EXPORT ZARAZOD2Targets
  NAMESPACE ZARAZOD2::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZARAZOD2)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/ZARAZOD2Config.cmake.in
  ${PROJECT_BINARY_DIR}/ZARAZOD2Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZARAZOD2)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ZARAZOD2ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/ZARAZOD2Config.cmake
  ${PROJECT_BINARY_DIR}/ZARAZOD2ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ZARAZOD2)

file(RELATIVE_PATH ZZ_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ZZ_PC_TO_PREFIX "${ZZ_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zarazod2.pc.in
  ${PROJECT_BINARY_DIR}/zarazod2.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zarazod2.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
