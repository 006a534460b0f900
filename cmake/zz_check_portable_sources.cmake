# Fails when the library's sources use the port's own helpers: they are
# built against the system's headers on Windows, where only the Windows
# interfaces and our own libraries (atl, kit, iso9660) exist.
#   cmake -DSOURCE_DIR=<src> -P zz_check_portable_sources.cmake
file(GLOB_RECURSE sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.rc)
set(offences "")
foreach(path IN LISTS sources)
  file(STRINGS ${path} lines REGEX "winapi::|#[ \t]*include[ \t]*[<\"]winapi/")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${path})
    string(STRIP "${line}" line)
    string(APPEND offences "  ${name}: ${line}\n")
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "port-only helpers used by the library's sources:\n${offences}")
endif()
message(STATUS "${SOURCE_DIR}: no port-only helpers")
