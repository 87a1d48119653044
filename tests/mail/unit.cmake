corvantis_add_test(NAME test_mail_unit LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_smtp_dialogue.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_mail_texts.cpp
  LIBS corvantis_mail)
