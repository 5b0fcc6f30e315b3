# What stands in for the platform: who is at the other end of a local
# socket.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/peer_credentials.cc)

# The global shortcuts the hub holds.
include(${CMAKE_CURRENT_LIST_DIR}/global_shortcut.cmake)

# Start at login (the XDG autostart entry), pictures of the screen, and the
# X11 backend of the global shortcuts (key grabs over the application's xcb
# connection).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORN_XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/autostart.cc
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcut_x11.cc
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcut_x11_keys.cc
  ${CMAKE_CURRENT_LIST_DIR}/screen_capture.cc)
target_link_libraries(vorn PRIVATE PkgConfig::VORN_XCB)
# The autostart tests check the entry with the desktop's own tools.
find_program(VORN_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(VORN_GIO gio REQUIRED)
target_compile_definitions(vorn_tests PRIVATE
  DESKTOP_FILE_VALIDATE="${VORN_DESKTOP_FILE_VALIDATE}" GIO_PROGRAM="${VORN_GIO}")
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/autostart.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/global_shortcut_x11_keys.cc)

# Tests on a real X server: platform/tests/x11/with_display.sh starts a
# desktop of its own (scripts/virtual-display: Xvfb on a free display,
# openbox, a compositor, a tray host) for each CTest test, which runs one
# group of vorn_x11_tests; where no X server can start the test is skipped
# and says why. Other folders add their sources and groups.
set(VORN_WITH_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/tests/x11/with_display.sh)
add_executable(vorn_x11_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/x11/global_shortcut_x11.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/x11/x11_helpers.cc)
target_link_libraries(vorn_x11_tests PRIVATE vorn Qt6::Test GTest::gtest PkgConfig::VORN_XCB)
function(vorn_x11_test_group group)
  add_test(NAME vorn_x11.${group}
           COMMAND ${VORN_WITH_DISPLAY} $<TARGET_FILE:vorn_x11_tests> --gtest_filter=${group}.*)
  set_tests_properties(vorn_x11.${group} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
    ENVIRONMENT "TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};${VORN_X_TEST_ENVIRONMENT}")
endfunction()
vorn_x11_test_group(GlobalShortcutX11)
