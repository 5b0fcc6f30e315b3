# The signal guards of the application's run: a library of their own inside
# engine/, linked into `engine`, with their tests in engine_tests.
add_library(engine_signal_guard STATIC ${CMAKE_CURRENT_LIST_DIR}/signal_guard.cc
            ${CMAKE_CURRENT_LIST_DIR}/signal_guard_crash.cc)
target_include_directories(engine_signal_guard PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine_signal_guard PUBLIC vimo sched)
get_target_property(engine_type engine TYPE)
if(engine_type STREQUAL "INTERFACE_LIBRARY")
  target_link_libraries(engine INTERFACE engine_signal_guard)
else()
  target_link_libraries(engine PUBLIC engine_signal_guard)
endif()
target_sources(engine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/signal_guard.cc
                                    ${CMAKE_CURRENT_LIST_DIR}/tests/signal_guard_crash.cc)
target_link_libraries(engine_tests PRIVATE engine_signal_guard)
