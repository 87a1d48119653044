# The private cluster script that the tests, the run script and CI start
# their databases with: which ports it picks and what it does when one is
# taken.
corvantis_add_test(NAME test_scripts_pgcluster LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pgcluster.cpp
  LIBS Qt6::Network)
target_compile_definitions(test_scripts_pgcluster PRIVATE
  PGCLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/pgcluster")
