# The installed program against a private cluster of its own (it uses the
# fixed database name) and simulated dongles.
corvantis_add_test(NAME test_service_installed LABEL db TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_installed_program.cpp
  LIBS corvantis_test_service_db corvantis_installer corvantis_dongle_sim Qt6::Test)
add_dependencies(test_service_installed Corvantis)
target_compile_definitions(test_service_installed PRIVATE
  CORVANTIS_CMAKE_COMMAND="${CMAKE_COMMAND}"
  CORVANTIS_BUILD_TREE="${CMAKE_BINARY_DIR}"
  CORVANTIS_SOURCE_TREE="${PROJECT_SOURCE_DIR}")
