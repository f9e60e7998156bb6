# The drop-cutter gouge check shared by the 3D generator tests and the corpus
# bench; either tree may be built without the other.
if(NOT TARGET lumora_gouge_check)
  add_library(lumora_gouge_check STATIC
    ${PROJECT_SOURCE_DIR}/tests/support/gougecheck.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/gougecheck.h)
  target_include_directories(lumora_gouge_check PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(lumora_gouge_check PUBLIC lumora_post lumora_services lumora_cam_model lumora_occt)
endif()
