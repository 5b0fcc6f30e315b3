# The engine facade, the event reporter and the problem reports: sources of
# `engine`, their tests in engine_tests.
target_sources(engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/account.cc
  ${CMAKE_CURRENT_LIST_DIR}/account_requests.cc
  ${CMAKE_CURRENT_LIST_DIR}/callbacks.cc
  ${CMAKE_CURRENT_LIST_DIR}/events.cc
  ${CMAKE_CURRENT_LIST_DIR}/frame.cc
  ${CMAKE_CURRENT_LIST_DIR}/handle.cc
  ${CMAKE_CURRENT_LIST_DIR}/marks.cc
  ${CMAKE_CURRENT_LIST_DIR}/profile.cc
  ${CMAKE_CURRENT_LIST_DIR}/refusal.cc
  ${CMAKE_CURRENT_LIST_DIR}/reports.cc
  ${CMAKE_CURRENT_LIST_DIR}/sending.cc
  ${CMAKE_CURRENT_LIST_DIR}/session.cc
  ${CMAKE_CURRENT_LIST_DIR}/status.cc
  ${CMAKE_CURRENT_LIST_DIR}/transactions.cc
  ${CMAKE_CURRENT_LIST_DIR}/users.cc
  ${CMAKE_CURRENT_LIST_DIR}/../event_report.cc
  ${CMAKE_CURRENT_LIST_DIR}/../problem_report.cc
  ${CMAKE_CURRENT_LIST_DIR}/../problem_report_redaction.cc
)

target_sources(engine_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/status.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/engine_handle.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/entries.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/devices.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/signals.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/account_requests.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/refusals.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/reporting.cc
)
target_include_directories(engine_tests PRIVATE ${PROJECT_SOURCE_DIR}/engine/tests)
