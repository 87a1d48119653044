corvantis_add_test(NAME test_database_connection LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_odbc_connection.cpp
  LIBS corvantis_database)

corvantis_add_test(NAME test_database_service_fixture LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_database.cpp
  LIBS corvantis_test_service_db corvantis_database)
