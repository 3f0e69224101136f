# vuv_add_layer(NAME [SHARED] [DEPS ...]): one library per layer folder, built
# from every source below it, static unless SHARED; headers are included as
# "layer/sub/file.h" from the project root and installed under include/vuv.
set(VUV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow
    -Woverloaded-virtual -Wno-missing-field-initializers -Werror)

function(vuv_add_layer name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS
    RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(sources AND ARG_SHARED)
    add_library(${name} SHARED ${sources})
    set(scope PUBLIC)
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    # Complete in itself: nothing left for the program that loads it to supply.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  elseif(sources)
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
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT control
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT control)
  foreach(h ${headers})
    get_filename_component(dir ${h} DIRECTORY)
    install(FILES ${h} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vuv/${name}/${dir} COMPONENT control)
  endforeach()
endfunction()

# vuv_link_private_module(LAYER MODULE): compiles and links LAYER against a
# pkg-config MODULE by plain include paths and library names rather than
# pkg-config's imported target, so programs using the installed package need
# no pkg-config module of it.
function(vuv_link_private_module layer module)
  find_package(PkgConfig REQUIRED)
  string(MAKE_C_IDENTIFIER "VUV_PRIVATE_${module}" prefix)
  pkg_check_modules(${prefix} REQUIRED ${module})
  target_include_directories(${layer} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${layer} PRIVATE ${${prefix}_CFLAGS_OTHER})
  if(${prefix}_LIBRARY_DIRS)
    target_link_directories(${layer} PUBLIC ${${prefix}_LIBRARY_DIRS})
  endif()
  target_link_libraries(${layer} PRIVATE ${${prefix}_LIBRARIES})
endfunction()
