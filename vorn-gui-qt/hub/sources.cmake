# The model hub: vorn::State, its models and records, and their tests.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/account_values.cc
  ${CMAKE_CURRENT_LIST_DIR}/avatar_fetcher.cc
  ${CMAKE_CURRENT_LIST_DIR}/background_tasks.cc
  ${CMAKE_CURRENT_LIST_DIR}/device.cc
  ${CMAKE_CURRENT_LIST_DIR}/hub_events.cc
  ${CMAKE_CURRENT_LIST_DIR}/hub_settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/link_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/model.cc
  ${CMAKE_CURRENT_LIST_DIR}/notices.cc
  ${CMAKE_CURRENT_LIST_DIR}/recipient.cc
  ${CMAKE_CURRENT_LIST_DIR}/state.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_account.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_actions.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_handlers.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_queries.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_search.cc
  ${CMAKE_CURRENT_LIST_DIR}/state_shortcuts.cc
  ${CMAKE_CURRENT_LIST_DIR}/transaction_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/user_model.cc
  ${CMAKE_CURRENT_LIST_DIR}/web_sign_in_address.cc
)

# The hub's tests run against the local service, with a second party
# driven by the test driver in a process of its own.
target_sources(vorn_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/server/tests/local_service.cc
  ${PROJECT_SOURCE_DIR}/http/objectstore/tests/store_server.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/engine_unavailable.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/hub_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/links.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/models.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/people.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/records.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/sign_in.cc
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
