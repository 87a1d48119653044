corvantis_add_test(NAME test_service_startup LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_startup_sequence.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_program_settings.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_periodic_jobs.cpp
  LIBS corvantis_service Qt6::Test)

corvantis_add_test(NAME test_service_tray LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tray_form.cpp
  LIBS corvantis_tray Qt6::Test)

corvantis_add_test(NAME test_service_requests LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_formats.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_request_dispatcher.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_contained.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_poll_cycle.cpp
  LIBS corvantis_service)
