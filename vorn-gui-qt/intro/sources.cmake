# The introduction window.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/intro_window.cc)
