corvantis_add_test(NAME test_database_daily_log_reader LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_daily_log_reader.cpp
  LIBS corvantis_database)

corvantis_add_test(NAME test_database_pastlog LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pastlog.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/LogRows.cpp
  LIBS corvantis_test_service_db corvantis_database)
target_compile_definitions(test_database_pastlog PRIVATE
  PASTLOG_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
