corvantis_add_test(NAME test_database_requests LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_requests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_web_logins.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_service_status.cpp
  LIBS corvantis_test_service_db corvantis_database)
