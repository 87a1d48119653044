corvantis_add_test(NAME test_pdu_reply_check LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_PDUReplyCheck.cpp
  LIBS corvantis_device_link)
corvantis_add_test(NAME test_link_queue LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_CommandQueue.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/SimulatedLinkTest.h
  LIBS corvantis_device_link corvantis_dongle_sim)
