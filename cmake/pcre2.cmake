# PCRE2 (8-bit, with JIT) as the one target tessaloom::pcre2.
# Linux: the system's libpcre2-8. Windows: Debian has no mingw build of it, so it is built
# here, static, from Debian's source, which `scripts/install-deps windows` unpacks. It is an
# external project so that none of this project's warning flags or install rules reach it.
include_guard(GLOBAL)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(tessaloom_pcre2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-8)
  set_property(TARGET PkgConfig::tessaloom_pcre2 APPEND
               PROPERTY INTERFACE_COMPILE_DEFINITIONS PCRE2_CODE_UNIT_WIDTH=8)
  add_library(tessaloom::pcre2 ALIAS PkgConfig::tessaloom_pcre2)
  return()
endif()

set(TESSALOOM_PCRE2_SOURCE /usr/local/src/tessaloom/pcre2
    CACHE PATH "PCRE2's source, for the Windows build")
if(NOT EXISTS ${TESSALOOM_PCRE2_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR
    "PCRE2's source is missing from ${TESSALOOM_PCRE2_SOURCE}: run scripts/install-deps windows")
endif()

set(pcre2_dir ${CMAKE_CURRENT_BINARY_DIR}/pcre2)
# Only the generated pcre2.h goes on the include path: not the build's config.h, and not
# /usr/include, whose C library headers would shadow mingw's.
set(pcre2_include ${pcre2_dir}/include)
set(pcre2_lib ${pcre2_dir}/build/${CMAKE_STATIC_LIBRARY_PREFIX}pcre2-8${CMAKE_STATIC_LIBRARY_SUFFIX})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(pcre2_launcher -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

include(ExternalProject)
# Release whatever this build's type: PCRE2 names its Windows debug library differently.
ExternalProject_Add(tessaloom_pcre2_build
  SOURCE_DIR ${TESSALOOM_PCRE2_SOURCE}
  PREFIX ${pcre2_dir}
  BINARY_DIR ${pcre2_dir}/build
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    ${pcre2_launcher}
    -DBUILD_SHARED_LIBS=OFF
    -DBUILD_STATIC_LIBS=ON
    -DPCRE2_BUILD_PCRE2_8=ON
    -DPCRE2_BUILD_PCRE2_16=OFF
    -DPCRE2_BUILD_PCRE2_32=OFF
    -DPCRE2_SUPPORT_UNICODE=ON
    -DPCRE2_SUPPORT_JIT=ON
    -DPCRE2_BUILD_PCRE2GREP=OFF
    -DPCRE2_BUILD_TESTS=OFF
    -DPCRE2_SHOW_REPORT=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target pcre2-8-static
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/pcre2.h
                  ${pcre2_include}/pcre2.h
  BUILD_BYPRODUCTS ${pcre2_lib} ${pcre2_include}/pcre2.h)

# An imported target's include directory must exist when the build is generated.
file(MAKE_DIRECTORY ${pcre2_include})
add_library(tessaloom_pcre2 STATIC IMPORTED GLOBAL)
set_target_properties(tessaloom_pcre2 PROPERTIES
  IMPORTED_LOCATION ${pcre2_lib}
  INTERFACE_INCLUDE_DIRECTORIES ${pcre2_include}
  INTERFACE_COMPILE_DEFINITIONS "PCRE2_CODE_UNIT_WIDTH=8;PCRE2_STATIC")
add_dependencies(tessaloom_pcre2 tessaloom_pcre2_build)
add_library(tessaloom::pcre2 ALIAS tessaloom_pcre2)
