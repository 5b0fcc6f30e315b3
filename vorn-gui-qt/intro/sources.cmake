# The introduction window shown at the first start.
target_sources(vorn PRIVATE
  intro/intro_window.cc intro/intro_window.hh
  intro/texts.hh
)

target_sources(vorn_tests PRIVATE
  intro/tests/intro_window.cc
)
