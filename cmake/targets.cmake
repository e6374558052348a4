# The two kinds of library in the tree.

add_library(vorn_public_headers INTERFACE)
target_include_directories(vorn_public_headers INTERFACE ${PROJECT_SOURCE_DIR}/include)

# vorn_add_module(<name> USES <libraries> SOURCES <files>)
#
# One folder's code as the static library vorn_<name>. Its tests link it and only what it uses,
# which keeps the layers honest; the shared libraries are put together from the same objects.
function(vorn_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  add_library(vorn_${name} STATIC ${arg_SOURCES})
  target_compile_options(vorn_${name} PRIVATE ${VORN_LIBRARY_WARNINGS})
  target_include_directories(vorn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(vorn_${name} PUBLIC vorn_public_headers ${arg_USES})
endfunction()

# vorn_add_shared_library(<name> MODULES <module names>)
#
# The deliverable lib<name>. The folder's exports.map says what it exports.
function(vorn_add_shared_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "MODULES")
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  add_library(${name} SHARED)
  add_library(vorn::${name} ALIAS ${name})
  foreach(module ${arg_MODULES})
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:vorn_${module}>)
    target_link_libraries(${name} PRIVATE vorn_${module})
  endforeach()
  target_include_directories(${name} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_options(${name} PRIVATE
    LINKER:--version-script=${exports} LINKER:--gc-sections LINKER:--as-needed)
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH $ORIGIN
    LINK_DEPENDS ${exports})
endfunction()
