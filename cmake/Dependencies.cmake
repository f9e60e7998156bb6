# Third-party packages, all from Debian. Each becomes one interface target so
# the folder libraries link by name and never see include paths or flags.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets PrintSupport OpenGL OpenGLWidgets Svg Test)
set(CMAKE_AUTOMOC ON)

# The OCCT config accepts only its exact version, so check it by hand.
find_package(OpenCASCADE REQUIRED CONFIG)
if(OpenCASCADE_VERSION VERSION_LESS 7.6)
  message(FATAL_ERROR "OpenCASCADE 7.6 or newer is needed, found ${OpenCASCADE_VERSION}")
endif()

# Its imported targets carry no include directories.
add_library(lumora_occt INTERFACE)
target_include_directories(lumora_occt SYSTEM INTERFACE ${OpenCASCADE_INCLUDE_DIR})
target_link_libraries(lumora_occt INTERFACE
  TKernel TKMath TKG2d TKG3d TKGeomBase TKGeomAlgo TKBRep TKTopAlgo TKPrim
  TKBO TKBool TKOffset TKShHealing TKMesh)

add_library(lumora_occt_visual INTERFACE)
target_link_libraries(lumora_occt_visual INTERFACE lumora_occt TKService TKV3d TKOpenGl)

add_library(lumora_occt_exchange INTERFACE)
target_link_libraries(lumora_occt_exchange INTERFACE
  lumora_occt TKXSBase TKSTEP TKIGES TKLCAF TKCAF TKXCAF TKXDESTEP TKXDEIGES)

find_package(PkgConfig REQUIRED)
pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)

if(LUMORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LUMORA_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    set(LUMORA_BUILD_BENCHMARKS OFF)
  endif()
endif()
