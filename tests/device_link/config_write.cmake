corvantis_add_test(NAME test_config_blocks LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_IPDongleConfigBlock.cpp
  LIBS corvantis_device_link corvantis_dongle_sim)
corvantis_add_test(NAME test_config_write LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ConfigWrite.cpp
          ${PROJECT_SOURCE_DIR}/tests/support/SimulatedLinkTest.h
  LIBS corvantis_device_link corvantis_dongle_sim)
