# The application's services, by topic: start/ the command line, the single
# instance and the hand-over; logging/ the logging and the log files; storage/
# the settings store and private folders; update/ the update checker; the
# tray icon and the app's texts, limits and errors at the top.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/logging/log_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/logging/logging_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/start/hand_over.cc
  ${CMAKE_CURRENT_LIST_DIR}/start/single_instance.cc
  ${CMAKE_CURRENT_LIST_DIR}/start/start_options.cc
  ${CMAKE_CURRENT_LIST_DIR}/storage/private_folder.cc
  ${CMAKE_CURRENT_LIST_DIR}/storage/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/update/status_dialog.cc
  ${CMAKE_CURRENT_LIST_DIR}/update/update_manifest.cc
  ${CMAKE_CURRENT_LIST_DIR}/update/update_package.cc
  ${CMAKE_CURRENT_LIST_DIR}/update/updater.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cc)

# The update key: update packages are signed with its private half. Left
# empty, each build tree gets a key pair of its own, made at configure time
# beside the local service's keys (never committed), so a default build and
# its local service's packages go together. A build for another service
# names the PEM file of its public key.
set(TOLVANE_UPDATE_PUBLIC_KEY_FILE "" CACHE FILEPATH
    "PEM file of the public key update packages are signed with; empty: made for this build tree")
if(TOLVANE_UPDATE_PUBLIC_KEY_FILE STREQUAL "")
  execute_process(
    COMMAND ${TOLVANE_SERVICE_PYTHON} ${PROJECT_SOURCE_DIR}/testing/service/make_update_key.py
            --out ${TOLVANE_SERVICE_KEYS_DIR}
    RESULT_VARIABLE _update_key_result)
  if(NOT _update_key_result EQUAL 0)
    message(FATAL_ERROR "making the build tree's update key failed: ${_update_key_result}")
  endif()
  set(_update_key_file ${TOLVANE_SERVICE_KEYS_DIR}/update.pub.pem)
else()
  set(_update_key_file ${TOLVANE_UPDATE_PUBLIC_KEY_FILE})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_update_key_file})
file(READ ${_update_key_file} _update_key)
string(STRIP "${_update_key}" _update_key)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/vorn-gui-qt/app/update/update_key.hh CONTENT
     "#pragma once\n// Generated: the public key update packages are signed with.\nnamespace vorn {\ninline constexpr char built_in_update_key[] = R\"key(@_update_key@\n)key\";\n}\n" @ONLY)
target_include_directories(vorn PUBLIC ${PROJECT_BINARY_DIR}/generated)
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/hand_over.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/log_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/logging_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/single_instance.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/start_options.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/status_dialog.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/tray_icon.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater.cc)
# The package the updater's tests download, check and start.
add_executable(update_test_package ${CMAKE_CURRENT_LIST_DIR}/tests/update_test_package.cc)
target_compile_definitions(vorn_tests PRIVATE
  UPDATE_TEST_PACKAGE="$<TARGET_FILE:update_test_package>")
add_dependencies(vorn_tests update_test_package)
# The tray icon's looks in a real tray host.
target_sources(vorn_x11_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/x11/tray_looks.cc)
vorn_x11_test_group(TrayLooksX11)
