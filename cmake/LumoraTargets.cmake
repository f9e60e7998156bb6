# lumora_add_library(<name> SOURCES ... [LIBS ...])
#   A static library whose headers are included from the repository root.
function(lumora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# lumora_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...])
#   A GoogleTest executable with the shared test main, registered with ctest.
#   Tests labelled "gl" need a display; scripts/test.sh runs them under Xvfb.
#   They run on the xcb platform and keep their screenshots in
#   build/gl-screenshots for review.
function(lumora_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumora_test_support ${ARG_LIBS})
  set(props "")
  if(ARG_LABELS)
    set(props PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if("gl" IN_LIST ARG_LABELS)
    list(APPEND props ENVIRONMENT QT_QPA_PLATFORM=xcb)
    target_compile_definitions(${name} PRIVATE
      LUMORA_GL_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/gl-screenshots")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# lumora_folder_library(<name> [LIBS ...])
#   The library of the calling folder from every .cpp in it. A folder with no
#   sources yet defines nothing.
function(lumora_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  file(GLOB cpp CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT cpp)
    return()
  endif()
  lumora_add_library(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()

# lumora_folder_tests([LIBS ...])
#   One test executable per *_test.cpp in the calling folder, named after the
#   file; *_gltest.cpp files are labelled "gl" (they need a display).
function(lumora_folder_tests)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" prefix "${rel}")
  file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(src IN LISTS tests)
    get_filename_component(stem "${src}" NAME_WE)
    lumora_add_test(${prefix}_${stem} SOURCES ${src} LIBS ${ARG_LIBS})
  endforeach()
  file(GLOB gltests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_gltest.cpp")
  foreach(src IN LISTS gltests)
    get_filename_component(stem "${src}" NAME_WE)
    lumora_add_test(${prefix}_${stem} SOURCES ${src} LIBS ${ARG_LIBS} LABELS gl)
  endforeach()
endfunction()
