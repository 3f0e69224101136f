# Makes the Debian packages (cpack -G DEB), checks what they declare, unpacks
# them into a scratch root, builds the embedding example against that root
# with find_package, and runs the example and the packaged program with the
# real engine.
# Arguments: BUILD_DIR, EXAMPLE_DIR, WORK_DIR, VERSION.
include("${CMAKE_CURRENT_LIST_DIR}/example_checks.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
find_program(CPACK cpack HINTS "${CMAKE_COMMAND}/.." REQUIRED)
find_program(DPKG_DEB dpkg-deb REQUIRED)

execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/debs"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc)
  message(FATAL_ERROR "cpack -G DEB failed: ${rc}\n${out}")
endif()
file(GLOB made "${WORK_DIR}/debs/*.deb")
file(GLOB control_deb "${WORK_DIR}/debs/vuv-webbrowser_${VERSION}_*.deb")
file(GLOB program_deb "${WORK_DIR}/debs/vuv-browser_${VERSION}_*.deb")
list(LENGTH made count)
if(NOT count EQUAL 2 OR NOT control_deb OR NOT program_deb)
  message(FATAL_ERROR "expected the packages vuv-webbrowser and vuv-browser ${VERSION}; cpack made: ${made}")
endif()

# Run-time dependencies: the browser, what the binaries link (found by
# dpkg-shlibdeps), and the program's on the control's package.
function(expect_depends deb)
  execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Depends OUTPUT_VARIABLE depends RESULT_VARIABLE rc)
  foreach(expected ${ARGN})
    string(FIND "${depends}" "${expected}" found)
    if(rc OR found EQUAL -1)
      message(FATAL_ERROR "${deb} does not depend on ${expected}: Depends: ${depends}")
    endif()
  endforeach()
endfunction()
expect_depends("${control_deb}" "chromium-headless-shell | chromium" "libgtk-3-0" "libjpeg62-turbo" "libc6")
expect_depends("${program_deb}" "vuv-webbrowser (= ${VERSION})" "libc6")

# apt can install both from the files: every dependency is known and met here.
find_program(APT_GET apt-get)
if(APT_GET)
  execute_process(COMMAND "${APT_GET}" install --simulate --no-install-recommends "${control_deb}" "${program_deb}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "Inst vuv-webbrowser " control_found)
  string(FIND "${out}" "Inst vuv-browser " program_found)
  if(rc OR control_found EQUAL -1 OR program_found EQUAL -1)
    message(FATAL_ERROR "apt-get install --simulate of both packages failed: ${rc}\n${out}\n${err}")
  endif()
endif()

set(root "${WORK_DIR}/root")
foreach(deb "${control_deb}" "${program_deb}")
  execute_process(COMMAND "${DPKG_DEB}" -x "${deb}" "${root}" RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "dpkg-deb -x ${deb} failed: ${rc}")
  endif()
endforeach()
foreach(file bin/vuv-browser lib/WebView2Loader_x86.dll lib/libvuv_runtime.so.1
        lib/cmake/VuvWebBrowser/VuvWebBrowserConfig.cmake include/vuv/browser/control/web_browser.h)
  if(NOT EXISTS "${root}/usr/${file}")
    message(FATAL_ERROR "the packages lack /usr/${file}")
  endif()
endforeach()

vuv_build_example(PREFIX "${root}/usr" SOURCE_DIR "${EXAMPLE_DIR}" BUILD_DIR "${WORK_DIR}/example")
vuv_write_pages("${WORK_DIR}")
vuv_check_example("${WORK_DIR}/example/embedding_example")
# The packaged program finds the loader library beside its runtime library.
vuv_check_run("the packaged program loads a page" EXPECT_EXIT 0
  EXPECT_OUTPUT "${PAGE_URL} success=true status=0 title=Package check"
  COMMAND "${root}/usr/bin/vuv-browser" --until-loaded --url "${PAGE_URL}")
