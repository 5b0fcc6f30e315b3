# The resource bundle: the pictures rendered from the SVG masters by
# render.py (rsvg-convert for the pictures, Pillow for the GIF animations),
# the fonts copied from Debian's font packages under the bundle's names, and
# the whole compiled in by rcc, uncompressed.
find_program(VORN_RENDER_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(VORN_RSVG_CONVERT rsvg-convert REQUIRED)
find_file(VORN_FONT_DEJAVU_SANS DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu
          NO_DEFAULT_PATH REQUIRED)
find_file(VORN_FONT_OPEN_SANS OpenSans-Regular.ttf PATHS /usr/share/fonts/truetype/open-sans
          NO_DEFAULT_PATH REQUIRED)
find_file(VORN_FONT_LATO Lato-Regular.ttf PATHS /usr/share/fonts/truetype/lato
          NO_DEFAULT_PATH REQUIRED)
find_file(VORN_FONT_LATO_BOLD Lato-Bold.ttf PATHS /usr/share/fonts/truetype/lato
          NO_DEFAULT_PATH REQUIRED)

set(vorn_bundle_dir ${CMAKE_CURRENT_BINARY_DIR}/bundle)
file(GLOB_RECURSE vorn_bundle_masters CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/masters/*.svg)
add_custom_command(
  OUTPUT ${vorn_bundle_dir}/render.stamp
  BYPRODUCTS ${vorn_bundle_dir}/bundle.qrc
  COMMAND ${VORN_RENDER_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/render.py
          --list ${CMAKE_CURRENT_LIST_DIR}/pictures.txt
          --masters ${CMAKE_CURRENT_LIST_DIR}/masters --out ${vorn_bundle_dir}
          --font font/LucidaGrande=${VORN_FONT_DEJAVU_SANS}
          --font font/SourceSans=${VORN_FONT_OPEN_SANS}
          --font font/Montserrat=${VORN_FONT_LATO}
          --font font/Montserrat-bold=${VORN_FONT_LATO_BOLD}
  COMMAND ${CMAKE_COMMAND} -E touch ${vorn_bundle_dir}/render.stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/render.py ${CMAKE_CURRENT_LIST_DIR}/pictures.txt
          ${vorn_bundle_masters} ${VORN_FONT_DEJAVU_SANS} ${VORN_FONT_OPEN_SANS}
          ${VORN_FONT_LATO} ${VORN_FONT_LATO_BOLD}
  COMMENT "Rendering the resource bundle"
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/qrc_bundle.cpp
  COMMAND Qt6::rcc --name bundle --no-compress --format-version 1
          -o ${CMAKE_CURRENT_BINARY_DIR}/qrc_bundle.cpp ${vorn_bundle_dir}/bundle.qrc
  DEPENDS ${vorn_bundle_dir}/render.stamp
  COMMENT "Compiling the resource bundle"
  VERBATIM)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/qrc_bundle.cpp PROPERTIES
  SKIP_AUTOGEN ON GENERATED ON)

target_sources(vorn PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/bundle.cc
  ${CMAKE_CURRENT_LIST_DIR}/font_library.cc
  ${CMAKE_CURRENT_LIST_DIR}/fonts.cc
  ${CMAKE_CURRENT_LIST_DIR}/pictures.cc
  ${CMAKE_CURRENT_BINARY_DIR}/qrc_bundle.cpp)
# The font library the warm-up reads (Qt's own font database uses it).
find_package(PkgConfig REQUIRED)
pkg_check_modules(VORN_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
target_link_libraries(vorn PRIVATE PkgConfig::VORN_FONTCONFIG)
target_sources(vorn_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/bundle.cc
                                  ${CMAKE_CURRENT_LIST_DIR}/tests/font_library.cc
                                  ${CMAKE_CURRENT_LIST_DIR}/tests/pictures.cc)
target_link_libraries(vorn_tests PRIVATE PkgConfig::VORN_FONTCONFIG)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/bundle.cc PROPERTIES
  COMPILE_DEFINITIONS VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
