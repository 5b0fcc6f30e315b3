# The global-shortcut layer: the interface, its backends and their tests.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcut.cc
  ${CMAKE_CURRENT_LIST_DIR}/global_shortcut_backend.cc
)
target_sources(vorn_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/global_shortcut.cc
)
