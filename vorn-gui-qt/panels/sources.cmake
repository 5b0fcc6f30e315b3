# The tray panel by topic: tray/ the panel, its home and menu windows; lists/
# the transfer and link lists with their rows; send/ the send view and its
# files; recipients/ the recipient search and its rows. The panels' texts and
# errors stay at the top.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lists/link_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/lists/link_list_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/lists/placeholder_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/lists/storage_notice.cc
  ${CMAKE_CURRENT_LIST_DIR}/lists/transaction_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/lists/transaction_list_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/recipients/recipient_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/recipients/search_field.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/drop_widgets.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/file_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/file_size.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/files_panel.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/local_paths.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/message_field.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/refusal.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/send_bar.cc
  ${CMAKE_CURRENT_LIST_DIR}/send/send_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray/about_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray/main_panel.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray/missing_folder.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray/picked_area.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray/picture_store.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray/tray_panel.cc)
# The menus and the about window show the program's version.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tray/about_window.cc PROPERTIES
  COMPILE_DEFINITIONS "TOLVANE_PROGRAM_VERSION=\"${PROJECT_VERSION}\"")

# The panels' tests run against the real hub and engine on the local
# service (the hub's fixture), with other parties through the test driver.
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/files.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/links.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/outside_texts.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/panel_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/picked_area.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/recipient_item.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/screens.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/search_field.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/send_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/transactions.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/tray_panel.cc)
target_include_directories(vorn_tests PRIVATE ${PROJECT_SOURCE_DIR}/vorn-gui-qt/hub/tests)

# On a real X server with a tray host: the notifications keep clear of the
# tray icon.
target_sources(vorn_x11_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/x11/popup_place.cc)
vorn_x11_test_group(PopupPlaceX11)
