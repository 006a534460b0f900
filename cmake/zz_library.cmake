# zz_port_library(NAME DIR...) makes a static PIC library from every .cpp
# under the given folders. A part that has no sources yet is an interface
# library, so that the tree builds while a part grows.
function(zz_port_library name)
  set(globs)
  foreach(dir ${ARGN})
    list(APPEND globs ${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${globs})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PRIVATE zz_warnings)
    set(${name}_KIND PUBLIC PARENT_SCOPE)
  else()
    add_library(${name} INTERFACE)
    set(${name}_KIND INTERFACE PARENT_SCOPE)
  endif()
endfunction()
