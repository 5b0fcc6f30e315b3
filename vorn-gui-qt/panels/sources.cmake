# The tray panel, send view and lists.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tray_panel.cc)
