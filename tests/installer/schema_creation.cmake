corvantis_add_test(NAME test_installer_schema_creation LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_creation.cpp
  LIBS corvantis_installer)
