# The Windows build, cross-built with mingw (cmake/mingw-w64-x86_64.cmake)
# or native. It grows towards the whole module; what it builds so far is
# the libraries whose Windows forms are done, and their tests, which run
# under wine when cross-built.
find_package(LibXml2 REQUIRED)
find_package(ZLIB REQUIRED)

add_library(zz_warnings INTERFACE)
target_compile_options(zz_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${ZARAZOD_WERROR}>:-Werror>)

# Library code with no Windows-specific calls of its own.
file(GLOB ZZ_CORE_PORTABLE_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/qvutf16le.cpp
  ${PROJECT_SOURCE_DIR}/src/xml/qvcrypto*.cpp
  ${PROJECT_SOURCE_DIR}/src/diag/qverror.cpp
  ${PROJECT_SOURCE_DIR}/src/diag/qvstring.cpp)
add_library(zz_core_portable STATIC ${ZZ_CORE_PORTABLE_SOURCES})
target_include_directories(zz_core_portable PUBLIC ${PROJECT_SOURCE_DIR}/src
  ${PROJECT_SOURCE_DIR}/include)
# Linked into the tests, not a module: nothing is imported.
target_compile_definitions(zz_core_portable PUBLIC ZARAZOD_BUILDING_MODULE)
target_link_libraries(zz_core_portable PRIVATE zz_warnings)

if(ZARAZOD_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  # Unit tests of the parts above; under a cross-build CTest starts them
  # through CMAKE_CROSSCOMPILING_EMULATOR (wine).
  set(ZZ_WINDOWS_UNIT_TESTS
    platform_helpers/utf16le_test.cpp
    xml_crypto/aes_engines_test.cpp
    xml_crypto/cipher_vectors_test.cpp
    xml_crypto/contexts_test.cpp)
  foreach(test_source IN LISTS ZZ_WINDOWS_UNIT_TESTS)
    get_filename_component(name ${test_source} NAME_WE)
    add_executable(windows_${name} ${PROJECT_SOURCE_DIR}/tests/unit/${test_source})
    target_link_libraries(windows_${name} PRIVATE zz_core_portable zz_warnings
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
endif()
