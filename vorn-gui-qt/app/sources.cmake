# The application: its object and start-up, the command line and the
# single-instance hand-over, the settings store, the tray icon, logging and
# the log files.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/application.cc
  ${CMAKE_CURRENT_LIST_DIR}/delete_later.cc
  ${CMAKE_CURRENT_LIST_DIR}/hand_over.cc
  ${CMAKE_CURRENT_LIST_DIR}/log_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/logging_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cc
  ${CMAKE_CURRENT_LIST_DIR}/start_options.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cc
  ${CMAKE_CURRENT_LIST_DIR}/updater.cc)
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/delete_later.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/hand_over.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/log_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/logging_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/program.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/single_instance.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/start_options.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/tray_icon.cc)
# The program tests start Tolvane itself.
target_compile_definitions(vorn_tests PRIVATE TOLVANE_PROGRAM="$<TARGET_FILE:Tolvane>")
add_dependencies(vorn_tests Tolvane)
