corvantis_add_test(NAME test_mail_queue LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mail_queue.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SmtpTestServers.cpp
  LIBS corvantis_mail Qt6::Test)
target_compile_definitions(test_mail_queue PRIVATE MAIL_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
