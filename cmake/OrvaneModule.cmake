# orvane_module(NAME DEPS...): a static library built from every source file
# of the calling folder, linked to the modules below it.
function(orvane_module name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/api/include)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
