# The 12-bit JPEG oracle: libjpeg-turbo built with 12-bit samples from Debian's source package
# (scripts/fetch-jpeg-source runs `apt-get source`), once per build tree, for the native test
# program tests_jpeg12 only. Its symbols equal those of the 8-bit library, so it gets a program of
# its own.
set(QR_JPEG12_ORACLE ON CACHE BOOL "Build the 12-bit libjpeg-turbo oracle from Debian's source package")
add_executable(tests_jpeg12 ${CMAKE_CURRENT_SOURCE_DIR}/output/jpeg12/jpeg_api_12bit_test.cpp)
target_link_libraries(tests_jpeg12 PRIVATE qrtest_support GTest::gtest_main)
if(QR_JPEG12_ORACLE AND NOT QR_M32)
  include(ExternalProject)
  set(j12 ${CMAKE_BINARY_DIR}/jpeg12)
  ExternalProject_Add(jpeg12_oracle
    PREFIX ${j12}
    DOWNLOAD_COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-jpeg-source ${j12}/src
    SOURCE_DIR ${j12}/src/libjpeg-turbo
    CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DWITH_12BIT=1 -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0
               -DWITH_SIMD=0 -DCMAKE_POSITION_INDEPENDENT_CODE=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target jpeg-static
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${j12}/out
      COMMAND ${CMAKE_COMMAND} -E copy libjpeg.a jconfig.h ${j12}/src/libjpeg-turbo/jpeglib.h
              ${j12}/src/libjpeg-turbo/jmorecfg.h ${j12}/src/libjpeg-turbo/jerror.h ${j12}/out
    BUILD_BYPRODUCTS ${j12}/out/libjpeg.a
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON)
  add_dependencies(tests_jpeg12 jpeg12_oracle)
  target_include_directories(tests_jpeg12 PRIVATE ${j12}/out)
  target_link_libraries(tests_jpeg12 PRIVATE ${j12}/out/libjpeg.a)
  target_compile_definitions(tests_jpeg12 PRIVATE QR_HAVE_JPEG_ORACLE=1)
endif()
gtest_discover_tests(tests_jpeg12 DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
