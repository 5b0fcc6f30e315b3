# What stands in for the platform: who is at the other end of a local
# socket.
target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/peer_credentials.cc)

# The global shortcuts the hub holds.
include(${CMAKE_CURRENT_LIST_DIR}/global_shortcut.cmake)
