corvantis_add_test(NAME test_database_schema_tables LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_tables.cpp
  LIBS corvantis_database)

corvantis_add_test(NAME test_database_uctlADO LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_uctlADO.cpp
  LIBS corvantis_database)
