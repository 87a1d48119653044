corvantis_add_test(NAME test_service_requests_db LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_dispatch_db.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_startup_reset.cpp
  LIBS corvantis_test_service_db corvantis_test_lost_reply corvantis_service)
