# The application: its object and start-up, the command line and the
# single-instance hand-over, the settings store, the tray icon, logging and
# the log files.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/application.cc
  ${CMAKE_CURRENT_LIST_DIR}/delete_later.cc
  ${CMAKE_CURRENT_LIST_DIR}/hand_over.cc
  ${CMAKE_CURRENT_LIST_DIR}/log_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/logging_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/private_folder.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/single_instance.cc
  ${CMAKE_CURRENT_LIST_DIR}/start_options.cc
  ${CMAKE_CURRENT_LIST_DIR}/tray_icon.cc
  ${CMAKE_CURRENT_LIST_DIR}/update_manifest.cc
  ${CMAKE_CURRENT_LIST_DIR}/update_package.cc
  ${CMAKE_CURRENT_LIST_DIR}/updater.cc)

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
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/vorn-gui-qt/app/update_key.hh CONTENT
     "#pragma once\n// Generated: the public key update packages are signed with.\nnamespace vorn {\ninline constexpr char built_in_update_key[] = R\"key(@_update_key@\n)key\";\n}\n" @ONLY)
target_include_directories(vorn PUBLIC ${PROJECT_BINARY_DIR}/generated)
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/delete_later.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/hand_over.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/log_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/logging_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/program.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/single_instance.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/start_options.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/tray_icon.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater.cc)
# The package the updater's tests download, check and start.
add_executable(update_test_package ${CMAKE_CURRENT_LIST_DIR}/tests/update_test_package.cc)
target_compile_definitions(vorn_tests PRIVATE
  UPDATE_TEST_PACKAGE="$<TARGET_FILE:update_test_package>")
add_dependencies(vorn_tests update_test_package)
# The application object makes its own QApplication: its tests have a
# program of their own, each test in a process of its own.
add_executable(vorn_application_tests ${CMAKE_CURRENT_LIST_DIR}/tests/application_teardown.cc)
target_link_libraries(vorn_application_tests PRIVATE vorn GTest::gtest GTest::gtest_main)
gtest_discover_tests(vorn_application_tests DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# The program tests start Tolvane itself.
target_compile_definitions(vorn_tests PRIVATE TOLVANE_PROGRAM="$<TARGET_FILE:Tolvane>")
add_dependencies(vorn_tests Tolvane)
