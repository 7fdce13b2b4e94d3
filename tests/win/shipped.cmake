# What ships is stripped, its debug file beside it and linked to it.
set(DOSILINK_SHIPPED $<TARGET_FILE:dosilink-cli>)
if(TARGET dosilink)
  list(APPEND DOSILINK_SHIPPED $<TARGET_FILE:dosilink>)
endif()
add_test(NAME win_shipped_stripped
  COMMAND ${PROJECT_SOURCE_DIR}/tests/win/check_shipped.sh ${DOSILINK_SHIPPED})
