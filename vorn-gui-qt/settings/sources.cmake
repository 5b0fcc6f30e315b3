# The settings: window/ the settings window with its pages, dialogs and
# fields; at the top the pages' worker thread, the refusals' messages, the
# screenshot area picker, the texts and limits.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chosen_picture.cc
  ${CMAKE_CURRENT_LIST_DIR}/function_thread.cc
  ${CMAKE_CURRENT_LIST_DIR}/refusals.cc
  ${CMAKE_CURRENT_LIST_DIR}/screenshot_overlay.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/general_page.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/password_dialog.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/profile_page.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/settings_widgets.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/settings_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/shortcut_edit.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/shortcuts_page.cc)

# Offscreen tests, against the real engine and the local service where a
# page talks to the engine.
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/contrast.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/function_thread.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/general_page.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/page_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/profile_page.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/settings_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/shortcut_edit.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/shortcuts_page.cc)

# On the real X server of platform/tests/x11/with_display.sh: the shortcut
# page's focus rule with the hub's shortcuts, a picker drag, and the
# screenshots of the settings window.
target_sources(vorn_x11_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/x11/picker.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/x11/shortcuts_page.cc)
vorn_x11_test_group(ShortcutsPageX11)
vorn_x11_test_group(PickerX11)

add_executable(settings_screens ${CMAKE_CURRENT_LIST_DIR}/tests/x11/screens.cc
  ${PROJECT_SOURCE_DIR}/server/tests/local_service.cc)
target_include_directories(settings_screens PRIVATE ${PROJECT_SOURCE_DIR}/server/tests)
target_link_libraries(settings_screens PRIVATE vorn Qt6::Test nlohmann_json::nlohmann_json)
target_compile_definitions(settings_screens PRIVATE
  TOLVANE_WIRE_NAMES_JSON="${TOLVANE_WIRE_NAMES_JSON}"
  TOLVANE_SERVICE_KEYS_DIR="${TOLVANE_SERVICE_KEYS_DIR}"
  TOLVANE_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}")
add_test(NAME settings_screens
         COMMAND ${VORN_WITH_DISPLAY} $<TARGET_FILE:settings_screens> ${CMAKE_BINARY_DIR}/screens)
set_tests_properties(settings_screens PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240
  ENVIRONMENT "TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};${VORN_X_TEST_ENVIRONMENT}")
