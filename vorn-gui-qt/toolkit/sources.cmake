# The widget toolkit.

# Fonts and text styles, the coloured widget base, the gradient bar, the
# separator line, picture painting and the meta-object helpers.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/colored_widget.cc
  ${CMAKE_CURRENT_LIST_DIR}/font.cc
  ${CMAKE_CURRENT_LIST_DIR}/gradient_bar.cc
  ${CMAKE_CURRENT_LIST_DIR}/meta_object.cc
  ${CMAKE_CURRENT_LIST_DIR}/picture_widget.cc
  ${CMAKE_CURRENT_LIST_DIR}/separator_line.cc
  ${CMAKE_CURRENT_LIST_DIR}/styles.cc
  ${CMAKE_CURRENT_LIST_DIR}/text_style.cc)
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/colored_widget.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/meta_object.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/painted.cc
  ${CMAKE_CURRENT_LIST_DIR}/tests/styles.cc)
