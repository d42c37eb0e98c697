# Every third-party library comes from a Debian package (Tools/Setup/debian-packages.txt).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(box2d CONFIG REQUIRED)
find_package(Boost REQUIRED)
find_package(astcenc CONFIG REQUIRED)
find_package(tinyexr CONFIG REQUIRED)
pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(MBEDTLS_PC IMPORTED_TARGET mbedtls)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Ogg Vorbis clips of the sound kit stand-in (Platform/SoundKit); the sound writer's encoder (Tools).
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
# MPEG audio clips of the sound kit stand-in.
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
# Tracker module clips of the sound kit stand-in.
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
# The 3D physics kit stand-in's backend (Platform/PhysicsKit).
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The media kit stand-in's demuxers and decoders (Platform/MediaKit), and the test-video writer.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
find_library(TESS2_LIBRARY NAMES tess2-tulip-5.4 REQUIRED)
find_library(MBEDTLS_LIBRARY mbedtls REQUIRED)
find_library(MBEDX509_LIBRARY mbedx509 REQUIRED)
find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
find_library(TURBOJPEG_LIBRARY turbojpeg REQUIRED)
# The system's UUID generator (Runtime/Utilities/LudexGUID).
find_library(UUID_LIBRARY uuid REQUIRED)
find_path(LZMA_SDK_DIR LzmaDec.c PATHS /usr/include/lzma REQUIRED NO_DEFAULT_PATH)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image_resize.h REQUIRED)
# OpenGL ES headers only: the entry points are looked up by name once EGL has loaded the library.
find_path(GLES_INCLUDE_DIR GLES3/gl32.h REQUIRED)

add_library(ludex_dependencies INTERFACE)
target_include_directories(ludex_dependencies INTERFACE ${CMAKE_SOURCE_DIR})
target_include_directories(ludex_dependencies SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIR} ${STB_INCLUDE_DIR} ${GLES_INCLUDE_DIR})
target_compile_definitions(ludex_dependencies INTERFACE LUDEX_LZMA_SDK_DIR="${LZMA_SDK_DIR}")
target_link_libraries(ludex_dependencies INTERFACE
  Threads::Threads ${CMAKE_DL_LIBS}
  ZLIB::ZLIB PNG::PNG JPEG::JPEG ${TURBOJPEG_LIBRARY} Freetype::Freetype PkgConfig::FONTCONFIG
  box2d::box2d Boost::headers astcenc::astcenc tinyexr::tinyexr
  PkgConfig::BDWGC PkgConfig::LZ4 PkgConfig::XXHASH PkgConfig::EGL PkgConfig::SNDFILE PkgConfig::VORBIS PkgConfig::MPG123 PkgConfig::OPENMPT PkgConfig::BULLET
  PkgConfig::CURL PkgConfig::FFMPEG
  ${TESS2_LIBRARY} ${MBEDTLS_LIBRARY} ${MBEDX509_LIBRARY} ${MBEDCRYPTO_LIBRARY} ${UUID_LIBRARY})

# The loopback HTTP server of the tests and benchmarks.
if(LUDEX_BUILD_TESTS OR LUDEX_BUILD_BENCH)
  pkg_check_modules(MICROHTTPD REQUIRED IMPORTED_TARGET libmicrohttpd)
endif()
if(LUDEX_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
  include(GoogleTest)
endif()
if(LUDEX_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
