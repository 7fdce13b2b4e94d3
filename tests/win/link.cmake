# The drive link under Wine, against real files on typed drive letters.
add_executable(test_drive_link ${PROJECT_SOURCE_DIR}/tests/win/test_drive_link.cpp)
target_link_libraries(test_drive_link PRIVATE dosilink_link gtest_main gtest)
add_test(NAME win_drive_link COMMAND test_drive_link)
# Drive layout for scripts/wine-run: every letter gets a folder C:\drives\<l>.
set_tests_properties(win_drive_link PROPERTIES TIMEOUT 300 ENVIRONMENT
  "DOSILINK_WINE_DRIVES=d:removable e:fixed f:cdrom g:removable h:removable k:network z:removable")

# The Windows programs import nothing but Windows' own DLLs.
set(DOSILINK_IMPORT_CHECKED $<TARGET_FILE:test_drive_link>)
if(TARGET dosilink)
  list(APPEND DOSILINK_IMPORT_CHECKED $<TARGET_FILE:dosilink>)
endif()
add_test(NAME win_imports_only_system_dlls
  COMMAND ${PROJECT_SOURCE_DIR}/tests/win/check_imports.sh ${DOSILINK_IMPORT_CHECKED})
