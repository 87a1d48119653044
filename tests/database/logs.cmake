corvantis_add_test(NAME test_database_log_texts LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log_texts.cpp
  LIBS corvantis_database)

corvantis_add_test(NAME test_database_logs LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logs.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/LogRows.cpp
  LIBS corvantis_test_service_db corvantis_database)
target_compile_definitions(test_database_logs PRIVATE
  LOG_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
