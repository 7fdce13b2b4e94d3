# dosilink_present: the text table, the reading's evaluation, the panel's
# geometry, texts and change test, the instrument's description, and the
# Windows-1251 to UTF-8 texts. Wholly portable.
set(dir ${CMAKE_CURRENT_LIST_DIR})
add_library(dosilink_present STATIC
  ${dir}/cp1251_utf8.cpp
  ${dir}/device_title.cpp
  ${dir}/panel_layout.cpp
  ${dir}/panel_shown.cpp
  ${dir}/panel_text.cpp
  ${dir}/reading.cpp
  ${dir}/text_table.cpp)
target_link_libraries(dosilink_present PUBLIC dosilink_link)
