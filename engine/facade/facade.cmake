# The engine facade: the headers the interface includes at the top, the
# frame every entry runs in (frame/) and the entries by topic (entries/);
# sources of `engine`, their tests in engine_tests.
target_sources(engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/status.cc
  ${CMAKE_CURRENT_LIST_DIR}/up_front_checks.cc
  ${CMAKE_CURRENT_LIST_DIR}/frame/callbacks.cc
  ${CMAKE_CURRENT_LIST_DIR}/frame/events.cc
  ${CMAKE_CURRENT_LIST_DIR}/frame/frame.cc
  ${CMAKE_CURRENT_LIST_DIR}/frame/handle.cc
  ${CMAKE_CURRENT_LIST_DIR}/frame/refusal.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/account.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/account_requests.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/marks.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/profile.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/reports.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/sending.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/session.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/transactions.cc
  ${CMAKE_CURRENT_LIST_DIR}/entries/users.cc
)

target_sources(engine_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/status.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/engine_handle.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/busy_engine.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/entries.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/devices.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/signals.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/account_requests.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/refusals.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/reporting.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/set_aside_files.cc
)
target_include_directories(engine_tests PRIVATE ${PROJECT_SOURCE_DIR}/engine/tests)
