# How many jobs the scripts' builds and ctest runs take.
corvantis_add_test(NAME test_scripts_parallel_jobs LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_parallel_jobs.cpp)
target_compile_definitions(test_scripts_parallel_jobs PRIVATE
  SCRIPTS_FOLDER="${PROJECT_SOURCE_DIR}/scripts")
