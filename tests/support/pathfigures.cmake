# The corpus bench's figures of a run's own motion (its straight descents and
# the rapids into the material it left), also under test; either tree may be
# built without the other.
if(NOT TARGET lumora_path_figures)
  add_library(lumora_path_figures STATIC
    ${PROJECT_SOURCE_DIR}/tests/support/cutfield.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/cutfield.h
    ${PROJECT_SOURCE_DIR}/tests/support/feeddescents.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/feeddescents.h)
  target_include_directories(lumora_path_figures PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(lumora_path_figures PUBLIC lumora_services lumora_cam_model)
endif()
