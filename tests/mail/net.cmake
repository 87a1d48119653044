corvantis_add_test(NAME test_mail_net LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_smtp_session.cpp
  LIBS corvantis_test_smtp corvantis_mail)
