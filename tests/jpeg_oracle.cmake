# The JPEG oracles built from Debian's libjpeg-turbo source package (scripts/fetch-jpeg-source runs
# `apt-get source`), once per build tree, for the test programs only: the 12-bit build for
# tests_jpeg12 and, in i386 builds, where Debian's 8-bit library is not installed for the target,
# an 8-bit build for tests_output. The 12-bit library's symbols equal those of the 8-bit one, so the
# 12-bit cases get a program of their own.
set(QR_JPEG12_ORACLE ON CACHE BOOL "Build the libjpeg-turbo oracles from Debian's source package")
include(ExternalProject)

# Adds the static library target <name>_lib for the given sample precision.
function(qr_libjpeg_oracle name twelve)
  set(dir ${CMAKE_BINARY_DIR}/${name})
  set(target_flags)
  if(QR_M32)
    set(target_flags -DCMAKE_C_FLAGS=-m32)
  endif()
  ExternalProject_Add(${name}
    PREFIX ${dir}
    DOWNLOAD_COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-jpeg-source ${dir}/src
    SOURCE_DIR ${dir}/src/libjpeg-turbo
    CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DWITH_12BIT=${twelve} -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0
               -DWITH_SIMD=0 -DCMAKE_POSITION_INDEPENDENT_CODE=ON ${target_flags}
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target jpeg-static
    INSTALL_COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/out
      COMMAND ${CMAKE_COMMAND} -E copy libjpeg.a jconfig.h ${dir}/src/libjpeg-turbo/jpeglib.h
              ${dir}/src/libjpeg-turbo/jmorecfg.h ${dir}/src/libjpeg-turbo/jerror.h ${dir}/out
    BUILD_BYPRODUCTS ${dir}/out/libjpeg.a
    LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON)
  add_library(${name}_lib INTERFACE)
  add_dependencies(${name}_lib ${name})
  target_include_directories(${name}_lib INTERFACE ${dir}/out)
  target_link_libraries(${name}_lib INTERFACE ${dir}/out/libjpeg.a)
  target_compile_definitions(${name}_lib INTERFACE QR_HAVE_JPEG_ORACLE=1)
endfunction()

# The 12-bit program also holds the page-language decoder's 12-bit cases (its JPEG decoder
# qrtest_jpeg12 needs this program's libjpeg).
add_executable(tests_jpeg12 ${CMAKE_CURRENT_SOURCE_DIR}/output/jpeg12/jpeg_api_12bit_test.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/support/jpeg12/prcl3_decoder_12bit_test.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/core/jpeg12/page_language_variants_12bit_test.cpp)
target_link_libraries(tests_jpeg12 PRIVATE qrtest_jpeg12 qrtest_support GTest::gtest_main)
if(QR_JPEG12_ORACLE)
  qr_libjpeg_oracle(jpeg12_oracle 1)
  target_link_libraries(tests_jpeg12 PRIVATE jpeg12_oracle_lib)
  target_link_libraries(qrtest_jpeg12 PUBLIC jpeg12_oracle_lib)
  target_compile_definitions(qrtest_jpeg12 PUBLIC QR_HAVE_JPEG12_DECODER=1)
  if(QR_M32 AND TARGET tests_output)
    qr_libjpeg_oracle(jpeg8_oracle 0)
    target_link_libraries(tests_output PRIVATE jpeg8_oracle_lib)
    target_link_libraries(qrtest_jpeg8 PUBLIC jpeg8_oracle_lib)
    target_compile_definitions(qrtest_jpeg8 PUBLIC QR_HAVE_JPEG8_DECODER=1)
  endif()
endif()
qr_add_gtest(tests_jpeg12 1 120)
