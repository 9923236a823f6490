# The release packages of the win32 build (scripts/package):
#   salvenor-<version>-win32.zip  by CPack from the install rules, binaries stripped;
#   salvenor-<version>-setup.exe  by makensis (cmake/installer.nsi) from the same install tree.
# Both land in <build>/package. Target `release-packages` makes both.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)

set(SALVENOR_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME salvenor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME salvenor-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${SALVENOR_PACKAGE_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

find_program(MAKENSIS makensis)
set(installer ${SALVENOR_PACKAGE_DIR}/salvenor-${PROJECT_VERSION}-setup.exe)
add_custom_target(release-packages
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSTAGE=${SALVENOR_PACKAGE_DIR}/stage
          -DVERSION=${PROJECT_VERSION} -DMAKENSIS=${MAKENSIS} -DNSI_DIR=${PROJECT_SOURCE_DIR}/cmake
          -DINSTALL_FILES=$<TARGET_FILE:install-files> -DOUT=${installer}
          -P ${PROJECT_SOURCE_DIR}/cmake/make_installer.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "salvenor-${PROJECT_VERSION}-win32.zip and salvenor-${PROJECT_VERSION}-setup.exe in ${SALVENOR_PACKAGE_DIR}"
  VERBATIM)
add_dependencies(release-packages install-files)
