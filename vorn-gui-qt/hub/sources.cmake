# The interface's model hub.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/state.cc)
