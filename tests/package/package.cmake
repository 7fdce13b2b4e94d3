# The Debian package: package.deb makes build/dist/dosilink-cli_VERSION-1_amd64.deb
# as scripts/build does (its own hardened build in build/deb; lintian must
# find no error and no warning), then package.systemd installs it under a
# booted systemd and drives the service (systemd_test.sh; its steps and the
# exposure figure in package-test/steps.log). The systemd root is made once
# per machine; scripts/test starts making it at its beginning.
set(DOSILINK_DEB ${PROJECT_SOURCE_DIR}/build/dist/dosilink-cli_${PROJECT_VERSION}-1_amd64.deb)
add_test(NAME package.deb COMMAND env DOSILINK_JOBS=4 ${PROJECT_SOURCE_DIR}/packaging/debian/make-deb
  ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/build/deb ${PROJECT_SOURCE_DIR}/build/dist)
set_tests_properties(package.deb PROPERTIES LABELS package FIXTURES_SETUP package_deb TIMEOUT 600
  RESOURCE_LOCK package_deb)
if(TARGET dosilink-instrument)
  add_test(NAME package.systemd COMMAND ${CMAKE_CURRENT_LIST_DIR}/systemd_test.sh ${DOSILINK_DEB}
    $<TARGET_FILE:dosilink-instrument> ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/package-test)
  set_tests_properties(package.systemd PROPERTIES LABELS "package;fuse;systemd" FIXTURES_REQUIRED package_deb
    SKIP_RETURN_CODE 77 TIMEOUT 900)
endif()
