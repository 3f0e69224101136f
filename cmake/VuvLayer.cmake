# vuv_add_layer(NAME [DEPS ...]): one static library per layer folder, built from
# every source below it; headers are included as "layer/sub/file.h" from the
# project root and installed under include/vuv.
set(VUV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow
    -Woverloaded-virtual -Wno-missing-field-initializers -Werror)

function(vuv_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
    RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(Vuv::${name} ALIAS ${name})
  target_include_directories(${name} ${scope}
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/vuv>)
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
  if(sources)
    target_compile_options(${name} PRIVATE ${VUV_WARNINGS})
  endif()
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${name} OUTPUT_NAME vuv_${name})
  install(TARGETS ${name} EXPORT VuvWebBrowserTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(h ${headers})
    get_filename_component(dir ${h} DIRECTORY)
    install(FILES ${h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vuv/${name}/${dir})
  endforeach()
endfunction()
