# The Windows build, cross-built with mingw (cmake/mingw-w64-x86_64.cmake)
# or native: ZARAZOD2.dll over the system's own services, and the tests of
# the parts that need no recording service, which run under wine when
# cross-built.
find_package(LibXml2 REQUIRED)
# zlib linked in, so the module needs no DLL beside the system's.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

add_library(zz_warnings INTERFACE)
target_compile_options(zz_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${ZARAZOD_WERROR}>:-Werror>)

include(${PROJECT_SOURCE_DIR}/cmake/zz_library.cmake)
find_package(Threads REQUIRED)

add_library(zz_headers INTERFACE)
target_include_directories(zz_headers INTERFACE ${PROJECT_SOURCE_DIR}/include)

# Windows itself provides what port/winapi stands in for elsewhere; our own
# libraries keep their helpers and, where the compiler's headers lack them,
# the recording services' declarations. Named as on POSIX hosts so that the
# libraries link the same way on both.
# The helpers' implementations that Windows needs are the system-neutral ones
# and those under port/winapi/windows.
file(GLOB ZZ_WINAPI_WINDOWS_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/port/winapi/windows/*.cpp)
add_library(zz_winapi STATIC ${ZZ_WINAPI_WINDOWS_SOURCES}
  ${PROJECT_SOURCE_DIR}/port/winapi/com/type_description.cpp
  ${PROJECT_SOURCE_DIR}/port/winapi/com/type_info.cpp)
target_include_directories(zz_winapi PUBLIC ${PROJECT_SOURCE_DIR}/port/winapi/helpers)
# mingw's headers lack the recording services; the SDK's have them.
if(MINGW)
  target_include_directories(zz_winapi PUBLIC ${PROJECT_SOURCE_DIR}/port/winapi/include-imapi2)
else()
  # The SDK lacks only our own extension's header, which comes alone.
  file(COPY ${PROJECT_SOURCE_DIR}/port/winapi/include-imapi2/imapi2drivemessages.h
       DESTINATION ${CMAKE_BINARY_DIR}/include-extensions)
  target_include_directories(zz_winapi PUBLIC ${CMAKE_BINARY_DIR}/include-extensions)
endif()
target_link_libraries(zz_winapi PUBLIC zz_headers ole32 oleaut32 uuid shlwapi advapi32
  shell32 Threads::Threads PRIVATE zz_warnings)

# A static libxml2 (as ./run windows builds it) is declared so to its
# headers, and brings its own dependencies.
get_target_property(ZZ_LIBXML2_LOCATION LibXml2::LibXml2 IMPORTED_LOCATION)
if(ZZ_LIBXML2_LOCATION MATCHES "\\.a$")
  set_property(TARGET LibXml2::LibXml2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS LIBXML_STATIC)
  set_property(TARGET LibXml2::LibXml2 APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB ws2_32)
endif()

add_subdirectory(${PROJECT_SOURCE_DIR}/port/iso9660 port/iso9660)
add_subdirectory(${PROJECT_SOURCE_DIR}/port/kit port/kit)
add_subdirectory(${PROJECT_SOURCE_DIR}/port/atl port/atl)
add_subdirectory(${PROJECT_SOURCE_DIR}/src src)

# The host tool beside the module, so that it finds it.
include(GNUInstallDirs)
set_target_properties(ZARAZOD2 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/zarazod tools/zarazod)
set_target_properties(zarazod PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_options(zarazod PRIVATE -static)

if(ZARAZOD_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  add_library(zz_testsupport STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_support_windows.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/test_text.cpp)
  target_include_directories(zz_testsupport PUBLIC ${PROJECT_SOURCE_DIR}/tests/support
    ${PROJECT_SOURCE_DIR}/tests/support/log)
  target_link_libraries(zz_testsupport PUBLIC zz_headers PRIVATE zz_warnings)
  add_library(zz_testlog STATIC ${PROJECT_SOURCE_DIR}/tests/support/log/process_log.cpp)
  target_link_libraries(zz_testlog PUBLIC zz_testsupport zz_core PRIVATE zz_warnings)

  # The unit tests that hold on Windows as they are; under a cross-build
  # CTest starts them through CMAKE_CROSSCOMPILING_EMULATOR (wine). Not
  # here yet: tests whose literals take wchar_t for 32 bits (the text file,
  # the UTF-8 encoder), those that start child processes or use the port's
  # own helpers (the log's virtual clock and image path, resources, the
  # registry hive, the drives), and everything that needs the recording
  # services, which wine does not have. The log has a test of its own
  # below, on the system's clock.
  set(ZZ_WINDOWS_UNIT_TESTS
    platform_helpers/utf16le_test.cpp
    platform_helpers/format_check_test.cpp
    platform_helpers/registry_read_string_test.cpp
    diag_support/qvstring_test.cpp
    xml_crypto/aes_engines_test.cpp
    xml_crypto/cipher_vectors_test.cpp
    xml_crypto/contexts_test.cpp
    iso9660/layout_test.cpp
    iso9660/names_test.cpp
    platform_helpers/custom_stream_test.cpp
    xml_libxml/library_test.cpp
    xml_libxml/attribute_test.cpp
    xml_libxml/node_test.cpp
    xml_libxml/resolve_test.cpp
    xml_finder/finder_test.cpp
    diag_support/qvfile_test.cpp
    diag_support/qvini_test.cpp
    diag_support/qvini_many_keys_test.cpp
    diag_support/qvpathstring_test.cpp
    winapi_imapi2/vtable_order_test.cpp)
  foreach(test_source IN LISTS ZZ_WINDOWS_UNIT_TESTS)
    get_filename_component(name ${test_source} NAME_WE)
    add_executable(windows_${name} ${PROJECT_SOURCE_DIR}/tests/unit/${test_source})
    target_link_libraries(windows_${name} PRIVATE zz_core zz_testlog zz_warnings
      GTest::gtest GTest::gtest_main)
    # Static run-time libraries: the test finds no mingw DLLs under wine.
    target_link_options(windows_${name} PRIVATE -static)
    add_test(NAME windows.${name} COMMAND windows_${name})
    if(CMAKE_CROSSCOMPILING)
      # wine keeps its state in a prefix of this build, not the user's.
      set_tests_properties(windows.${name} PROPERTIES ENVIRONMENT
        "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
    endif()
  endforeach()

  # Both XML implementations, the DOM one over the system's msxml. Three
  # cases stay out under wine, whose msxml accepts an element name with a
  # space, lets the document element be appended below its own child, and
  # garbles non-ASCII text saved to a BSTR, where MSXML does none of these.
  add_executable(windows_scenario_test ${PROJECT_SOURCE_DIR}/tests/unit/xml_dom/scenario_test.cpp)
  target_link_libraries(windows_scenario_test PRIVATE zz_core zz_testlog zz_warnings
    GTest::gtest GTest::gtest_main)
  target_link_options(windows_scenario_test PRIVATE -static)
  set(ZZ_WINE_MSXML_DIFFERS "*AppendChildMovesDomNodesOnly/Dom:*AddAndRemoveChildren/Dom")
  string(APPEND ZZ_WINE_MSXML_DIFFERS ":*NonAsciiTextSurvivesSavingAndLoading/Dom")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME windows.scenario_test
             COMMAND windows_scenario_test --gtest_filter=-${ZZ_WINE_MSXML_DIFFERS})
    set_tests_properties(windows.scenario_test PROPERTIES ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
  else()
    add_test(NAME windows.scenario_test COMMAND windows_scenario_test)
  endif()

  # A test that reads an image a Windows test left (the fixture that makes
  # it) with the build host's xorriso, when the host has one.
  find_program(ZZ_XORRISO xorriso NO_CMAKE_FIND_ROOT_PATH)
  function(zz_read_back_with_xorriso name image fixture)
    if(ZZ_XORRISO)
      add_test(NAME ${name}
               COMMAND ${CMAKE_COMMAND} -DXORRISO=${ZZ_XORRISO} -DIMAGE=${image}
                       -P ${PROJECT_SOURCE_DIR}/tests/windows/check_image_with_xorriso.cmake)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${fixture})
    endif()
  endfunction()

  # The image engine on Windows file calls; the image it leaves is read
  # back by xorriso on the build host when that is there.
  add_executable(windows_image_file_test ${PROJECT_SOURCE_DIR}/tests/windows/image_file_test.cpp)
  target_link_libraries(windows_image_file_test PRIVATE zz_iso9660 zz_warnings GTest::gtest)
  target_link_options(windows_image_file_test PRIVATE -static)
  set(ZZ_WINDOWS_IMAGE ${CMAKE_BINARY_DIR}/windows-test-image.iso)
  add_test(NAME windows.image_file_test COMMAND windows_image_file_test ${ZZ_WINDOWS_IMAGE})
  set_tests_properties(windows.image_file_test PROPERTIES FIXTURES_SETUP windows_image)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(windows.image_file_test PROPERTIES ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
    zz_read_back_with_xorriso(windows.image_file_read_by_xorriso ${ZZ_WINDOWS_IMAGE}
                              windows_image)
  endif()

  # The kit on Windows file calls, and its image read back the same way.
  add_executable(windows_kit_test ${PROJECT_SOURCE_DIR}/tests/windows/kit_test.cpp)
  target_link_libraries(windows_kit_test PRIVATE zz_kit zz_testsupport zz_warnings GTest::gtest)
  target_link_options(windows_kit_test PRIVATE -static)
  set(ZZ_WINDOWS_KIT_IMAGE ${CMAKE_BINARY_DIR}/windows-kit-image.iso)
  # wine shows the host's root as drive Z:.
  set(ZZ_HOST_DRIVE "")
  if(CMAKE_CROSSCOMPILING)
    set(ZZ_HOST_DRIVE "Z:")
  endif()
  add_test(NAME windows.kit_test COMMAND windows_kit_test ${ZZ_HOST_DRIVE}${ZZ_WINDOWS_KIT_IMAGE})
  set_tests_properties(windows.kit_test PROPERTIES FIXTURES_SETUP windows_kit_image)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(windows.kit_test PROPERTIES ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
    zz_read_back_with_xorriso(windows.kit_image_read_by_xorriso ${ZZ_WINDOWS_KIT_IMAGE}
                              windows_kit_image)
  endif()

  # The walk rules over links, on a folder the build host makes: wine
  # cannot make links itself, and shows the host's root as drive Z:.
  add_executable(windows_source_walk_test ${PROJECT_SOURCE_DIR}/tests/windows/source_walk_test.cpp)
  target_link_libraries(windows_source_walk_test PRIVATE zz_kit zz_testsupport zz_warnings
    GTest::gtest)
  target_link_options(windows_source_walk_test PRIVATE -static)
  if(CMAKE_CROSSCOMPILING)
    set(ZZ_LINKS_FOLDER ${CMAKE_BINARY_DIR}/windows-links)
    add_test(NAME windows.source_walk_links
             COMMAND ${CMAKE_COMMAND} -DFOLDER=${ZZ_LINKS_FOLDER}
                     -P ${PROJECT_SOURCE_DIR}/tests/windows/make_links.cmake)
    set_tests_properties(windows.source_walk_links PROPERTIES FIXTURES_SETUP windows_links)
    string(REPLACE "/" "\\" ZZ_LINKS_WINDOWS "Z:${ZZ_LINKS_FOLDER}")
    add_test(NAME windows.source_walk_test COMMAND windows_source_walk_test ${ZZ_LINKS_WINDOWS})
    set_tests_properties(windows.source_walk_test PROPERTIES FIXTURES_REQUIRED windows_links
      ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
  endif()

  # The log on Windows file calls and clock. Its host folder is its own, as
  # it puts QV_LOG.INI beside itself.
  add_executable(windows_log_test ${PROJECT_SOURCE_DIR}/tests/windows/log_test.cpp)
  target_link_libraries(windows_log_test PRIVATE zz_core zz_testsupport zz_warnings GTest::gtest
    GTest::gtest_main)
  target_link_options(windows_log_test PRIVATE -static)
  set_target_properties(windows_log_test PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/windows-log-host)
  add_test(NAME windows.log_test COMMAND windows_log_test)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(windows.log_test PROPERTIES ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
  endif()

  # The module as Windows loads it, from beside the test.
  add_executable(windows_module_test ${PROJECT_SOURCE_DIR}/tests/windows/module_test.cpp)
  target_link_libraries(windows_module_test PRIVATE zz_headers zz_warnings GTest::gtest
    GTest::gtest_main ole32 oleaut32 advapi32)
  target_link_options(windows_module_test PRIVATE -static)
  set_target_properties(windows_module_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(windows_module_test ZARAZOD2)
  add_test(NAME windows.module_test COMMAND windows_module_test)
  set_tests_properties(windows.module_test PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(windows.module_test PROPERTIES ENVIRONMENT
      "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
  endif()
endif()
