# The tray panel, send view and lists.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tray_panel.cc
  ${CMAKE_CURRENT_LIST_DIR}/transaction_popup.cc)
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/transaction_popup.cc)
target_include_directories(vorn_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../hub/tests)
