# The login screens.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/login_window.cc)
