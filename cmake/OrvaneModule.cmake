# orvane_module(NAME DEPS...): a static library built from every source file
# of the calling folder of src/, linked to the modules below it. A module
# sees the public headers of include/ and the other modules by their folder
# name ("frame/Trace.h"); the order of src/CMakeLists.txt says which of them
# it may use.
function(orvane_module name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
