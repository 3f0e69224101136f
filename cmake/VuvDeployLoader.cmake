# vuv_deploy_loader(TARGET [DESTINATION dir]): puts the engine's loader
# library (Vuv::engine_loader, "WebView2Loader_x86.dll") next to the program
# TARGET, where the control looks first: copied beside it on every build, and
# installed into DESTINATION (default: the binary folder, bin) with it.
function(vuv_deploy_loader target)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  if(NOT TARGET Vuv::engine_loader)
    message(FATAL_ERROR "vuv_deploy_loader: the package has no loader library (Vuv::engine_loader)")
  endif()
  if(NOT ARG_DESTINATION)
    if(CMAKE_INSTALL_BINDIR)
      set(ARG_DESTINATION ${CMAKE_INSTALL_BINDIR})
    else()
      set(ARG_DESTINATION bin)
    endif()
  endif()
  # Copied again whenever the loader changes, not only when the program links.
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_loader_$<CONFIG>.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            $<TARGET_FILE:Vuv::engine_loader> $<TARGET_FILE_DIR:${target}>
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS $<TARGET_FILE:Vuv::engine_loader>
    VERBATIM)
  add_custom_target(${target}_loader DEPENDS ${stamp})
  add_dependencies(${target} ${target}_loader)
  install(FILES $<TARGET_FILE:Vuv::engine_loader> DESTINATION ${ARG_DESTINATION})
endfunction()
