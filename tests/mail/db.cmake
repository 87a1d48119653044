corvantis_add_test(NAME test_mail_queue LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mail_queue.cpp
  LIBS corvantis_test_smtp corvantis_mail Qt6::Test)
