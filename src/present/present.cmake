# dosilink_present: the text table, the reading's evaluation, the panel's
# geometry, texts and change test, and the Windows-1251 to UTF-8 texts.
# Wholly portable. Natively position-independent and hidden from a shared
# object's exports: watch's metrics module takes its texts from here.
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
if(NOT WIN32)
  set_target_properties(dosilink_present PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden)
endif()
