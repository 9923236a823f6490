# The version block of a DLL, made from project(VERSION) so that no file carries a version of
# its own. LANGUAGE is the windres LANGUAGE line, BLOCK the StringFileInfo block name
# (language and code page in hex), TRANSLATION the same pair as VarFileInfo numbers.
include_guard(GLOBAL)
function(salvenor_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION;PRODUCT;FILENAME;LANGUAGE;BLOCK;TRANSLATION" "" ${ARGN})
  set(VERSION_DESCRIPTION "${V_DESCRIPTION}")
  set(VERSION_PRODUCT "${V_PRODUCT}")
  set(VERSION_FILENAME "${V_FILENAME}")
  get_filename_component(VERSION_INTERNAL "${V_FILENAME}" NAME_WE)
  set(VERSION_LANGUAGE "${V_LANGUAGE}")
  set(VERSION_BLOCK "${V_BLOCK}")
  set(VERSION_TRANSLATION "${V_TRANSLATION}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${out}" @ONLY)
  target_sources(${target} PRIVATE "${out}")
endfunction()
