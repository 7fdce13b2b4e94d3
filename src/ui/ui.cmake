# dosilink_window and dosilink.exe: the window, a front end of the session.
# Its portable part (what the refresh writes into the controls, the
# geometry, the operator's texts) is built natively too, for its tests.
set(dir ${CMAKE_CURRENT_LIST_DIR})
set(DOSILINK_WINDOW_PORTABLE
  ${dir}/dialog_geometry.cpp
  ${dir}/operator_texts.cpp
  ${dir}/refresh.cpp)
if(WIN32)
  add_library(dosilink_window STATIC ${DOSILINK_WINDOW_PORTABLE}
    ${dir}/diary_controls_win.cpp
    ${dir}/handlers_win.cpp
    ${dir}/main_dialog_win.cpp
    ${dir}/panel_win.cpp
    ${dir}/screen_win.cpp
    ${dir}/text_win.cpp
    ${dir}/window_events_win.cpp)
  target_link_libraries(dosilink_window PUBLIC dosilink_session user32 gdi32 comdlg32 shell32 winmm)

  add_executable(dosilink WIN32 ${dir}/entry_win.cpp ${dir}/dosilink.rc)
  target_link_libraries(dosilink PRIVATE dosilink_window)
  dosilink_events(dosilink dosilink_window)
  dosilink_ship(dosilink)
  # The resource script pulls in binary files windres does not report.
  set_source_files_properties(${dir}/dosilink.rc PROPERTIES OBJECT_DEPENDS
    "${dir}/click.wav;${dir}/dosilink.ico;${dir}/ids.h")
else()
  add_library(dosilink_window STATIC ${DOSILINK_WINDOW_PORTABLE})
  target_link_libraries(dosilink_window PUBLIC dosilink_session)
endif()
