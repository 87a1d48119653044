corvantis_add_test(NAME test_link_control LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_uctlIPDongle.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/PollCycleOracle.h
  LIBS corvantis_device_link corvantis_dongle_sim Qt6::Test)
