# How many jobs the scripts' builds and test runs take, chosen as CMake's own
# tools choose: a build honours CMAKE_BUILD_PARALLEL_LEVEL and ctest
# CTEST_PARALLEL_LEVEL when the caller set them, so that a machine shared with
# other work can hold them down; every core otherwise. Sourced by scripts/run,
# scripts/fuzz and scripts/test.

build_jobs() { echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"; }
ctest_jobs() { echo "${CTEST_PARALLEL_LEVEL:-$(nproc)}"; }
