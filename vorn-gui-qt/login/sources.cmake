# The login screens, by topic: window/ the login window with its sign-in flow
# and saved login; proxy/ the proxy settings and their form; web/ the web
# sign-in window, its redirect and cookie rules, and web_view/ the WebEngine
# module; the keyring, the texts and limits at the top.
find_package(Qt6Keychain REQUIRED)

# The provider's sign-in page the web sign-in opens; the environment
# variable TOLVANE_WEB_SIGN_IN_PAGE replaces it at run time.
set(TOLVANE_WEB_SIGN_IN_PAGE "https://sign-in.tolvane.invalid/authorize" CACHE STRING
    "Address of the identity provider's sign-in page (https, or http to a loopback address)")
# Where an installed Tolvane finds the web view module when it is not
# beside the program.
set(TOLVANE_MODULE_DIR "${CMAKE_INSTALL_PREFIX}/lib/tolvane" CACHE PATH
    "Folder of the installed web view module")

target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/keyring.cc
  ${CMAKE_CURRENT_LIST_DIR}/proxy/proxy_settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/proxy/proxy_settings_form.cc
  ${CMAKE_CURRENT_LIST_DIR}/web/cookie_file.cc
  ${CMAKE_CURRENT_LIST_DIR}/web/persistent_cookie_jar.cc
  ${CMAKE_CURRENT_LIST_DIR}/web/web_sign_in_redirect.cc
  ${CMAKE_CURRENT_LIST_DIR}/web/web_sign_in_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/web/web_view_loader.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/login_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/saved_login.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/sign_in_flow.cc
  ${CMAKE_CURRENT_LIST_DIR}/window/status_messages.cc)
target_link_libraries(vorn PUBLIC Qt6Keychain::Qt6Keychain ${CMAKE_DL_LIBS})
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/web/web_sign_in_redirect.cc APPEND PROPERTY
  COMPILE_DEFINITIONS TOLVANE_WEB_SIGN_IN_PAGE="${TOLVANE_WEB_SIGN_IN_PAGE}")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/web/web_view_loader.cc APPEND PROPERTY
  COMPILE_DEFINITIONS TOLVANE_MODULE_DIR="${TOLVANE_MODULE_DIR}")

# The web view: Qt WebEngine in a module of its own, beside the program,
# loaded when the first web sign-in window opens.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets)
add_library(tolvane-web-view MODULE ${CMAKE_CURRENT_LIST_DIR}/web/web_view/web_view_module.cc)
target_include_directories(tolvane-web-view PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tolvane-web-view PRIVATE Qt6::WebEngineWidgets)
target_compile_definitions(tolvane-web-view PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING)
set_target_properties(tolvane-web-view PROPERTIES CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(Tolvane tolvane-web-view)
install(TARGETS tolvane-web-view LIBRARY DESTINATION ${TOLVANE_MODULE_DIR} COMPONENT client)

# The login screens' tests: against the local service through the hub
# (hub/tests/hub_fixture), offscreen.
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/keyring.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/login_fixture.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/login_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/persistent_cookie_jar.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/proxy_settings_form.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/sign_in_flow.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/web_sign_in_redirect.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/web_view.cc)
add_dependencies(vorn_tests tolvane-web-view)
target_include_directories(vorn_tests PRIVATE ${PROJECT_SOURCE_DIR}/vorn-gui-qt/hub/tests)

# The keyring round trip, through a real keyring the test starts itself (a
# session bus with gnome-keyring-daemon); skipped, with the reason, where
# one cannot start.
add_test(NAME login_keyring
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/tests/with_keyring.sh $<TARGET_FILE:vorn_tests>
                 --gtest_filter=KeyringRoundTrip.*)
set_tests_properties(login_keyring PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=offscreen")

# The real web view once, on a virtual X server, against the local service's
# sign-in page. The browser engine runs as root here only without its
# sandbox: the test says so, the program never does.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME login_web_view
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                   $<TARGET_FILE:vorn_tests> --gtest_filter=WebSignInView.*)
  set_tests_properties(login_web_view PROPERTIES TIMEOUT 300 ENVIRONMENT
    "TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR};QT_QPA_PLATFORM=xcb;TOLVANE_TEST_WEB_VIEW=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;TOLVANE_SCREENS_DIR=${CMAKE_BINARY_DIR}/screens")
  # QtWebEngine frees some of its own allocations with a delete that does
  # not match their new: AddressSanitizer ends the browser engine at the
  # first one, so the sanitizer build does not run the real web view.
  if(TOLVANE_SANITIZE MATCHES "address")
    set_tests_properties(login_web_view PROPERTIES DISABLED TRUE)
  endif()
endif()

# The screenshots of the login screens and the update dialog, made on a
# virtual display into build/screens/ (the chosen ones are in docs/screens/).
add_executable(login_screens ${CMAKE_CURRENT_LIST_DIR}/tests/screens.cc)
target_link_libraries(login_screens PRIVATE vorn Qt6::Test)
if(XVFB_RUN)
  add_test(NAME login_screens
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                   $<TARGET_FILE:login_screens> ${CMAKE_BINARY_DIR}/screens)
  set_tests_properties(login_screens PROPERTIES TIMEOUT 120
    ENVIRONMENT "${VORN_X_TEST_ENVIRONMENT};TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endif()
