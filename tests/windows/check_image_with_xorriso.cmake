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
  "5 [A-Za-z]+ +[0-9]+ +[0-9:]+ '/sub/clef _.txt'")
foreach(line IN LISTS expected)
  if(NOT listing MATCHES "${line}")
    message(FATAL_ERROR "xorriso does not list ${line}:\n${listing}")
  endif()
endforeach()
# The name outside the basic plane (U+1D11E) is one '_' on the disc, as
# Joliet holds none: two marks would say the pair was split on the way.
if(NOT listing MATCHES "'/sub/clef _\\.txt'")
  message(FATAL_ERROR "the clef's name is not one mark:\n${listing}")
endif()
message(STATUS "xorriso reads the image:\n${listing}")
