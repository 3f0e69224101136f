# Shared by the package checks: builds examples/embedding against an installed
# control with find_package, and runs programs that load pages with the real
# engine (the caller's environment keeps them headless).

# vuv_check_run(NAME EXPECT_EXIT code EXPECT_OUTPUT text COMMAND ...): runs
# the command (bounded in time) and stops the check unless it exits with
# `code` and prints `text`.
function(vuv_check_run name)
  cmake_parse_arguments(ARG "" "EXPECT_EXIT;EXPECT_OUTPUT" "COMMAND" ${ARGN})
  execute_process(COMMAND ${ARG_COMMAND}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  string(FIND "${out}" "${ARG_EXPECT_OUTPUT}" found)
  if(NOT rc STREQUAL ARG_EXPECT_EXIT OR found EQUAL -1)
    message(FATAL_ERROR "${name}: exit ${rc} (expected ${ARG_EXPECT_EXIT}), output:\n${out}\n"
                        "expected: ${ARG_EXPECT_OUTPUT}\nerrors:\n${err}")
  endif()
  message(STATUS "${name}: ${out}")
endfunction()

# vuv_build_example(PREFIX dir BUILD_DIR dir): configures and builds the
# example against the package installed under PREFIX.
function(vuv_build_example)
  cmake_parse_arguments(ARG "" "PREFIX;BUILD_DIR;SOURCE_DIR" "" ${ARGN})
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${ARG_SOURCE_DIR}" -B "${ARG_BUILD_DIR}" -G Ninja
                          "-DCMAKE_PREFIX_PATH=${ARG_PREFIX}"
                  RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "configuring the example against ${ARG_PREFIX} failed: ${rc}")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${ARG_BUILD_DIR}" RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "building the example against ${ARG_PREFIX} failed: ${rc}")
  endif()
  if(NOT EXISTS "${ARG_BUILD_DIR}/WebView2Loader_x86.dll")
    message(FATAL_ERROR "vuv_deploy_loader did not put the loader library next to the example")
  endif()
endfunction()

# vuv_write_pages(DIR dir): a page to load, and the address of one that is not
# there; sets PAGE_URL and MISSING_URL.
function(vuv_write_pages dir)
  file(WRITE "${dir}/page.html" "<!doctype html><title>Package check</title><p>Loaded from a file.")
  set(PAGE_URL "file://${dir}/page.html" PARENT_SCOPE)
  set(MISSING_URL "file://${dir}/missing.html" PARENT_SCOPE)
endfunction()

# vuv_check_example(PROGRAM path): the example loads the page and reports a
# page that is not there as a failed navigation.
function(vuv_check_example program)
  vuv_check_run("the example loads a page" EXPECT_EXIT 0
    EXPECT_OUTPUT "${PAGE_URL} success=true status=0"
    COMMAND "${program}" "${PAGE_URL}" --until-loaded)
  vuv_check_run("the example reports a page that is not there" EXPECT_EXIT 1
    EXPECT_OUTPUT "${MISSING_URL} success=false"
    COMMAND "${program}" "${MISSING_URL}" --until-loaded)
endfunction()
