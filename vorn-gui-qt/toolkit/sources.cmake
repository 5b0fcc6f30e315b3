# The widget toolkit: buttons, lists, panels, windows, pictures, tabs,
# popups and the text helpers every screen is made of.
target_sources(vorn PRIVATE
  toolkit/animated_box.cc toolkit/animated_box.hh
  toolkit/wrapped_text.cc toolkit/wrapped_text.hh
  toolkit/collapsing_panel.cc toolkit/collapsing_panel.hh
  toolkit/icon_button.cc toolkit/icon_button.hh
  toolkit/icon_provider.cc toolkit/icon_provider.hh
  toolkit/list_widget.cc toolkit/list_widget.hh
  toolkit/message_popup.cc toolkit/message_popup.hh
  toolkit/no_results_item.cc toolkit/no_results_item.hh
  toolkit/notification_stack.cc toolkit/notification_stack.hh
  toolkit/page_indicator.cc toolkit/page_indicator.hh
  toolkit/panel.cc toolkit/panel.hh
  toolkit/popup.cc toolkit/popup.hh
  toolkit/progress_picture.cc toolkit/progress_picture.hh
  toolkit/recipient_item.cc toolkit/recipient_item.hh
  toolkit/round_picture.cc toolkit/round_picture.hh
  toolkit/round_window.cc toolkit/round_window.hh
  toolkit/scroll_indicator.cc toolkit/scroll_indicator.hh
  toolkit/shared_widget.hh
  toolkit/tab.cc toolkit/tab.hh
  toolkit/text_helpers.cc toolkit/text_helpers.hh
  toolkit/texts.hh
  toolkit/toggle_button.cc toolkit/toggle_button.hh
  toolkit/window_place.cc toolkit/window_place.hh
)

target_sources(vorn_tests PRIVATE
  toolkit/tests/wrapped_text.cc
  toolkit/tests/collapsing_panel.cc
  toolkit/tests/icon_button.cc
  toolkit/tests/icon_provider.cc
  toolkit/tests/list_widget.cc
  toolkit/tests/no_results_item.cc
  toolkit/tests/notification_stack.cc
  toolkit/tests/page_indicator.cc
  toolkit/tests/panel.cc
  toolkit/tests/progress_picture.cc
  toolkit/tests/recipient_item.cc
  toolkit/tests/round_picture.cc
  toolkit/tests/round_window.cc
  toolkit/tests/text_helpers.cc
  toolkit/tests/toggle_button.cc
)


# Fonts and text styles, the coloured widget base, the gradient bar, the
# separator line, picture painting and the meta-object helpers (the desktop
# client foundation's share of the toolkit).
target_sources(vorn PRIVATE
  toolkit/colored_widget.cc
  toolkit/font.cc
  toolkit/gradient_bar.cc
  toolkit/meta_object.cc
  toolkit/picture_widget.cc
  toolkit/separator_line.cc
  toolkit/styles.cc
  toolkit/text_style.cc)
target_sources(vorn_tests PRIVATE
  toolkit/tests/colored_widget.cc
  toolkit/tests/meta_object.cc
  toolkit/tests/painted.cc
  toolkit/tests/styles.cc)

# The screenshot sheets of the widgets in each of their looks, made on a
# virtual display (Xvfb) into build/screens/.
add_executable(toolkit_screens toolkit/tests/screens.cc)
target_link_libraries(toolkit_screens PRIVATE vorn Qt6::Test)
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME toolkit_screens
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24"
                   $<TARGET_FILE:toolkit_screens> ${CMAKE_BINARY_DIR}/screens)
  set_tests_properties(toolkit_screens PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
endif()
