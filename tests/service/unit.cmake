corvantis_add_test(NAME test_service_requests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_formats.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_request_dispatcher.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_poll_cycle.cpp
  LIBS corvantis_service)
