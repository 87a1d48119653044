corvantis_add_test(NAME test_database_settings LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp
  LIBS corvantis_test_service_db corvantis_database)
