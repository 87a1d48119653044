corvantis_add_test(NAME test_link_control LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_uctlIPDongle.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PollCycle.h
  LIBS corvantis_device_link corvantis_dongle_sim Qt6::Test)
