# The widget toolkit every screen is made of, by topic: painting and pictures,
# text and styles, animation, widgets, windows and popups, meta-object helpers.
target_sources(vorn PRIVATE
  toolkit/painting/colored_widget.cc toolkit/painting/colored_widget.hh
  toolkit/painting/contrast.cc toolkit/painting/contrast.hh
  toolkit/painting/gradient_bar.cc toolkit/painting/gradient_bar.hh
  toolkit/painting/icon_provider.cc toolkit/painting/icon_provider.hh
  toolkit/painting/picture_widget.cc toolkit/painting/picture_widget.hh
  toolkit/painting/progress_picture.cc toolkit/painting/progress_picture.hh
  toolkit/painting/round_picture.cc toolkit/painting/round_picture.hh
  toolkit/painting/separator_line.cc toolkit/painting/separator_line.hh
  toolkit/text/email_pattern.cc toolkit/text/email_pattern.hh
  toolkit/text/font.cc toolkit/text/font.hh
  toolkit/text/plain_text.cc toolkit/text/plain_text.hh
  toolkit/text/styles.cc toolkit/text/styles.hh
  toolkit/text/text_helpers.cc toolkit/text/text_helpers.hh
  toolkit/text/text_style.cc toolkit/text/text_style.hh
  toolkit/text/texts.hh
  toolkit/text/wrapped_text.cc toolkit/text/wrapped_text.hh
  toolkit/animation/animated_box.cc toolkit/animation/animated_box.hh
  toolkit/animation/collapsing_panel.cc toolkit/animation/collapsing_panel.hh
  toolkit/animation/list_widget.cc toolkit/animation/list_widget.hh
  toolkit/animation/scroll_indicator.cc toolkit/animation/scroll_indicator.hh
  toolkit/animation/shared_animation.cc toolkit/animation/shared_animation.hh
  toolkit/widgets/elided_label.cc toolkit/widgets/elided_label.hh
  toolkit/widgets/icon_button.cc toolkit/widgets/icon_button.hh
  toolkit/widgets/no_results_item.cc toolkit/widgets/no_results_item.hh
  toolkit/widgets/page_indicator.cc toolkit/widgets/page_indicator.hh
  toolkit/widgets/tab.cc toolkit/widgets/tab.hh
  toolkit/widgets/toggle_button.cc toolkit/widgets/toggle_button.hh
  toolkit/widgets/tool_tips.cc toolkit/widgets/tool_tips.hh
  toolkit/widgets/wrapping_label.cc toolkit/widgets/wrapping_label.hh
  toolkit/windows/dialogs.cc toolkit/windows/dialogs.hh
  toolkit/windows/message_popup.cc toolkit/windows/message_popup.hh
  toolkit/windows/notification_stack.cc toolkit/windows/notification_stack.hh
  toolkit/windows/panel.cc toolkit/windows/panel.hh
  toolkit/windows/popup.cc toolkit/windows/popup.hh
  toolkit/windows/round_window.cc toolkit/windows/round_window.hh
  toolkit/windows/window_place.cc toolkit/windows/window_place.hh
  toolkit/meta/meta_object.cc toolkit/meta/meta_object.hh
  toolkit/meta/delete_later.cc toolkit/meta/delete_later.hh
  toolkit/meta/shared_widget.hh
  toolkit/meta/watched_value.hh
)

target_sources(vorn_tests PRIVATE
  toolkit/tests/collapsing_panel.cc
  toolkit/tests/colored_widget.cc
  toolkit/tests/delete_later.cc
  toolkit/tests/dialogs.cc
  toolkit/tests/icon_button.cc
  toolkit/tests/icon_provider.cc
  toolkit/tests/list_widget.cc
  toolkit/tests/meta_object.cc
  toolkit/tests/no_results_item.cc
  toolkit/tests/notification_stack.cc
  toolkit/tests/page_indicator.cc
  toolkit/tests/painted.cc
  toolkit/tests/panel.cc
  toolkit/tests/plain_text.cc
  toolkit/tests/progress_picture.cc
  toolkit/tests/round_picture.cc
  toolkit/tests/round_window.cc
  toolkit/tests/styles.cc
  toolkit/tests/text_helpers.cc
  toolkit/tests/toggle_button.cc
  toolkit/tests/wrapped_text.cc
)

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
    ENVIRONMENT "${VORN_X_TEST_ENVIRONMENT};TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}" TIMEOUT 120)
endif()
