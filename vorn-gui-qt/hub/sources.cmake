# The model hub: vorn::State with its events, settings and notices (state/), its
# models and records (models/), its work on other threads (tasks/); the hub's
# errors and texts at the top.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/models/account_values.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/device.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/link_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/model.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/owner_address.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/recipient.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/transaction_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/models/user_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/hub_events.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/hub_settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/notices.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state_account.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state_actions.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state_handlers.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state_queries.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state_search.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/state_shortcuts.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/transaction_popup.cc
  ${CMAKE_CURRENT_LIST_DIR}/state/web_sign_in_address.cc
  ${CMAKE_CURRENT_LIST_DIR}/tasks/avatar_fetches.cc
  ${CMAKE_CURRENT_LIST_DIR}/tasks/background_tasks.cc
  ${CMAKE_CURRENT_LIST_DIR}/tasks/engine_retirement.cc
)

# The hub's tests run against the local service, with a second party
# driven by the test driver in a process of its own.
target_sources(vorn_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/server/tests/local_service.cc
  ${PROJECT_SOURCE_DIR}/http/objectstore/tests/store_server.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/busy_engine.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/teardown.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/engine_unavailable.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/hub_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/links.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/models.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/owner_address.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/people.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/records.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/set_aside.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/sign_in.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/transaction_popup.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/transfers.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/web_sign_in_address.cc
)
target_include_directories(vorn_tests PRIVATE ${PROJECT_SOURCE_DIR}/server/tests
  ${PROJECT_SOURCE_DIR}/http/objectstore/tests)
target_link_libraries(vorn_tests PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(vorn_tests PRIVATE
  TOLVANE_WIRE_NAMES_JSON="${TOLVANE_WIRE_NAMES_JSON}"
  TOLVANE_SERVICE_KEYS_DIR="${TOLVANE_SERVICE_KEYS_DIR}"
  TOLVANE_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}"
  OBJECTSTORE_TESTING_DIR="${PROJECT_SOURCE_DIR}/testing"
  TOLVANE_DRIVER_PATH="$<TARGET_FILE:tolvane-driver>")
add_dependencies(vorn_tests tolvane-driver)
