corvantis_add_test(NAME test_database_device_rows LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_device_rows.cpp
  LIBS corvantis_database)

corvantis_add_test(NAME test_database_device_tables LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_device_tables.cpp
  LIBS corvantis_test_service_db corvantis_database)
