corvantis_add_test(NAME test_database_daily_log_reader LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_daily_log_reader.cpp
  LIBS corvantis_database)
