# Included by platform/vcl/CMakeLists.txt (same directory scope, so that the embedded files
# belong to platform_vcl_gui).

# The project's pictures, each compiled in under its file name, with a table to find them.
file(GLOB _quillbox_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/pictures/*.png)
set(_decls "")
set(_rows "")
foreach(_png ${_quillbox_pictures})
  get_filename_component(_name ${_png} NAME)
  string(MAKE_C_IDENTIFIER "quillbox_picture_${_name}" _sym)
  quillbox_embed(platform_vcl_gui ${_sym} ${_png})
  string(APPEND _decls "extern const unsigned char ${_sym}[];\nextern const std::size_t ${_sym}_size;\n")
  string(APPEND _rows "    {\"${_name}\", ${_sym}, &${_sym}_size},\n")
endforeach()
set(_table ${CMAKE_CURRENT_BINARY_DIR}/embedded_pictures.cpp)
file(CONFIGURE OUTPUT ${_table} CONTENT
"#include <cstddef>\n\
struct QuillboxEmbeddedPicture {\n    const char* name;\n    const unsigned char* data;\n    const std::size_t* size;\n};\n\
${_decls}\
extern const QuillboxEmbeddedPicture quillbox_pictures[] = {\n${_rows}    {nullptr, nullptr, nullptr},\n};\n")
target_sources(platform_vcl_gui PRIVATE ${_table})

find_package(PNG REQUIRED)
target_link_libraries(platform_vcl_gui PUBLIC PNG::PNG)

# The display backend: FLTK (with Xft fonts) on X11. It registers itself with the GUI part
# (fltk/FltkRegister.cpp), which opens it when a display is there; only the backend names the GUI
# part, never the other way round.
find_package(X11 REQUIRED)
find_library(QUILLBOX_FLTK_LIBRARY NAMES fltk REQUIRED)
find_path(QUILLBOX_FLTK_INCLUDE FL/Fl.H REQUIRED)
file(GLOB _fltk_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/vcl/fltk/*.cpp)
add_library(platform_vcl_fltk STATIC ${_fltk_srcs})
target_include_directories(platform_vcl_fltk PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${QUILLBOX_FLTK_INCLUDE})
target_link_libraries(platform_vcl_fltk PUBLIC platform_vcl_gui ${QUILLBOX_FLTK_LIBRARY} X11::X11)
quillbox_units(platform_vcl_fltk)

# A small program for the display tests: one form with a label, a picture and a button; it
# stands beside the test programs.
if(QUILLBOX_TESTS)
  add_executable(vcl_display_probe ${PROJECT_SOURCE_DIR}/platform/vcl/fltk/probe/DisplayProbe.cpp)
  target_link_libraries(vcl_display_probe PRIVATE platform_vcl)
  set_target_properties(vcl_display_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unittests)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL add_dependencies vcl_tests vcl_display_probe)
  # The toolbox window's controls on show, for the screenshot check (scripts/screenshot-run.sh).
  add_executable(vcl_window_probe ${PROJECT_SOURCE_DIR}/platform/vcl/fltk/probe/WindowProbe.cpp)
  target_link_libraries(vcl_window_probe PRIVATE platform_vcl)
  set_target_properties(vcl_window_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/unittests)
endif()
