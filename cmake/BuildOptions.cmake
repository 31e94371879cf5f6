# One compile configuration shared by every target of the project. TW_CXX_STANDARD is the
# project's one C++ standard; the mingw-w64 compile checks pass it on too.
set(TW_CXX_STANDARD 17)
add_library(tw_build_options INTERFACE)
target_compile_features(tw_build_options INTERFACE cxx_std_${TW_CXX_STANDARD})
target_compile_definitions(tw_build_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  BREWNEST_DEFAULT_API_URL="${DEFAULT_API_URL}")
if(MSVC)
  target_compile_options(tw_build_options INTERFACE /W4 /utf-8)
else()
  target_compile_options(tw_build_options INTERFACE -Wall -Wextra)
endif()
if(BREWNEST_SANITIZE)
  target_compile_options(tw_build_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tw_build_options INTERFACE -fsanitize=address,undefined)
endif()
# Fuzz builds instrument every library for libFuzzer's coverage (the fuzz targets add the
# driver itself) and check memory with AddressSanitizer.
if(BREWNEST_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "BREWNEST_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(tw_build_options INTERFACE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  target_link_options(tw_build_options INTERFACE -fsanitize=address)
endif()
