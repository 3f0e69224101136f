# Debian packages (cpack -G DEB in the build folder): one of the control
# (component "control": headers, libraries, the loader library, the CMake
# package) and one of the program (component "program"), both for /usr.
set(CPACK_PACKAGE_NAME vuv-webbrowser)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VuvWebBrowser")
set(CPACK_PACKAGE_CONTACT "VuvWebBrowser developers")
# Each package's description starts with its own summary line (a summary
# set for all would be put before both).
set(CPACK_COMPONENTS_ALL control program)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)

set(CPACK_COMPONENT_CONTROL_DISPLAY_NAME "VuvWebBrowser control")
set(CPACK_COMPONENT_CONTROL_DESCRIPTION
  "Browser control for C++ desktop programs, with Chromium as its engine")
set(CPACK_DEBIAN_CONTROL_PACKAGE_NAME vuv-webbrowser)
set(CPACK_DEBIAN_CONTROL_DESCRIPTION
  "Browser control for C++ desktop programs, with Chromium as its engine
The control's headers, its static libraries and shared runtime, the engine's
loader library WebView2Loader_x86.dll and the CMake package VuvWebBrowser
(find_package(VuvWebBrowser), target Vuv::edge, vuv_deploy_loader).")
# Beyond what its binaries link: the browser it drives, and what a program
# built against the static libraries and headers needs.
set(CPACK_DEBIAN_CONTROL_PACKAGE_DEPENDS
  "chromium-headless-shell | chromium, nlohmann-json3-dev (>= 3.10), libpng-dev, libjpeg-dev, libpango1.0-dev")
set(CPACK_DEBIAN_CONTROL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_CONTROL_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "VuvWebBrowser program")
set(CPACK_COMPONENT_PROGRAM_DEPENDS control)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME vuv-browser)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "Shows one web page through the VuvWebBrowser control
vuv-browser shows a page in a window when a display is present and runs
headless when not; --until-loaded prints how the page's navigation ended.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION web)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Run-time dependencies of the binaries from the libraries they link; the
# program's own runtime library comes from the control's package (above), so
# it is looked up in the build folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_target_property(vuv_runtime_dir runtime BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${vuv_runtime_dir})

include(CPack)
