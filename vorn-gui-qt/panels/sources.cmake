# The tray panel, the main panel and its lists, the send view and the
# recipient search.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/about_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/drop_widgets.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_size.cc
  ${CMAKE_CURRENT_LIST_DIR}/files_panel.cc
  ${CMAKE_CURRENT_LIST_DIR}/link_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/link_list_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/local_paths.cc
  ${CMAKE_CURRENT_LIST_DIR}/main_panel.cc
  ${CMAKE_CURRENT_LIST_DIR}/message_field.cc
  ${CMAKE_CURRENT_LIST_DIR}/picture_store.cc
  ${CMAKE_CURRENT_LIST_DIR}/placeholder_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/refusal.cc
  ${CMAKE_CURRENT_LIST_DIR}/search_field.cc
  ${CMAKE_CURRENT_LIST_DIR}/send_bar.cc
  ${CMAKE_CURRENT_LIST_DIR}/send_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/storage_notice.cc
  ${CMAKE_CURRENT_LIST_DIR}/transaction_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/transaction_list_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/transaction_popup.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray_panel.cc)
# The menus and the about window show the program's version.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/about_window.cc PROPERTIES
  COMPILE_DEFINITIONS "TOLVANE_PROGRAM_VERSION=\"${PROJECT_VERSION}\"")

# The panels' tests run against the real hub and engine on the local
# service (the hub's fixture), with other parties through the test driver.
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/files.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/links.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/panel_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/screens.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/search_field.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/send_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/transaction_popup.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/transactions.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/tray_panel.cc)
target_include_directories(vorn_tests PRIVATE ${PROJECT_SOURCE_DIR}/vorn-gui-qt/hub/tests)

# On a real X server with a tray host: the notifications keep clear of the
# tray icon.
target_sources(vorn_x11_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/x11/popup_place.cc)
vorn_x11_test_group(PopupPlaceX11)
