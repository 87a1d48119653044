corvantis_add_test(NAME test_service_requests_db LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_dispatch_db.cpp
  LIBS corvantis_test_service_db corvantis_service)
