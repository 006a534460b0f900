# Modules on systems without resource sections get their resources from a
# generated source that hands them to the port's resource table at start.
# The resource script stays the one description of them: its REGISTRY
# entries and its string table are read from it here, so both systems
# carry the same scripts.
#
# zz_embed_resources(OUTPUT RC_FILE FUNCTION [EXTRA TYPE ID FILE]...)
function(zz_embed_resources output rc_file function)
  get_filename_component(rc_dir ${rc_file} DIRECTORY)
  get_filename_component(base_dir ${rc_dir} DIRECTORY)
  file(STRINGS ${rc_file} lines)
  set(entries "")
  set(depends ${rc_file})
  set(in_strings FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*STRINGTABLE")
      set(in_strings TRUE)
    elseif(in_strings AND line MATCHES "^[ \t]*END")
      set(in_strings FALSE)
    elseif(in_strings AND line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]+\"([^\"]*)\"")
      string(APPEND entries "  winapi::RegisterStringResource(module, ${CMAKE_MATCH_1}, L\"${CMAKE_MATCH_2}\");\n")
    elseif(line MATCHES "^[ \t]*([A-Za-z0-9_]+)[ \t]+(REGISTRY)[ \t]+\"([^\"]+)\"")
      list(APPEND extra ${CMAKE_MATCH_2} ${CMAKE_MATCH_1} ${base_dir}/${CMAKE_MATCH_3})
    endif()
  endforeach()
  list(APPEND extra ${ARGN})
  set(data "")
  set(index 0)
  list(LENGTH extra count)
  while(index LESS count)
    math(EXPR id_at "${index} + 1")
    math(EXPR file_at "${index} + 2")
    list(GET extra ${index} type)
    list(GET extra ${id_at} id)
    list(GET extra ${file_at} path)
    list(APPEND depends ${path})
    file(READ ${path} content HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
    string(LENGTH "${content}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(APPEND data "const unsigned char k${id}[] = {${bytes}};\n")
    string(APPEND entries "  winapi::RegisterResource(module, L\"${type}\", MAKEINTRESOURCEW(${id}), k${id}, ${size});\n")
    math(EXPR index "${index} + 3")
  endwhile()
  file(CONFIGURE OUTPUT ${output} CONTENT "// Generated from @rc_file@; edit that instead.
#include \"com/zarazodlib.h\"

#include <winapi/resources.h>

namespace qvlib {
namespace {

@data@
}  // namespace

void @function@(HINSTANCE module) {
@entries@}

}  // namespace qvlib
" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${depends})
endfunction()
