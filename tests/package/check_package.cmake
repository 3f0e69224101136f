# Installs the built project into a scratch prefix, builds the embedding
# example against it with find_package, and runs it with the real engine.
# Arguments: BUILD_DIR, EXAMPLE_DIR, WORK_DIR.
include("${CMAKE_CURRENT_LIST_DIR}/example_checks.cmake")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
vuv_build_example(PREFIX "${WORK_DIR}/prefix" SOURCE_DIR "${EXAMPLE_DIR}" BUILD_DIR "${WORK_DIR}/example")
vuv_write_pages("${WORK_DIR}")
vuv_check_example("${WORK_DIR}/example/embedding_example")
