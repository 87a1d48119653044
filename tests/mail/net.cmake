corvantis_add_test(NAME test_mail_net LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_smtp_session.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SmtpTestServers.cpp
  LIBS corvantis_mail)
target_compile_definitions(test_mail_net PRIVATE MAIL_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
