# The image the Windows build wrote, as xorriso reads it: its Joliet tree
# holds the files the test put there, with their sizes.
#   cmake -DXORRISO=... -DIMAGE=... -P check_image_with_xorriso.cmake
execute_process(
  COMMAND ${XORRISO} -indev ${IMAGE} -find / -exec lsdl --
  OUTPUT_VARIABLE listing ERROR_VARIABLE diagnostics RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xorriso could not read ${IMAGE}:\n${diagnostics}")
endif()
set(expected
  "7 [A-Za-z]+ +[0-9]+ +[0-9:]+ '/small.txt'"
  "3145745 [A-Za-z]+ +[0-9]+ +[0-9:]+ '/sub/big.bin'"
  "5 [A-Za-z]+ +[0-9]+ +[0-9:]+ '/sub/clef [^']+.txt'")
foreach(line IN LISTS expected)
  if(NOT listing MATCHES "${line}")
    message(FATAL_ERROR "xorriso does not list ${line}:\n${listing}")
  endif()
endforeach()
# The name outside the basic plane is U+1D11E, F0 9D 84 9E in UTF-8.
string(HEX "${listing}" listing_hex)
if(NOT listing_hex MATCHES "636c656620f09d849e2e747874")
  message(FATAL_ERROR "the clef's name did not survive:\n${listing}")
endif()
message(STATUS "xorriso reads the image:\n${listing}")
