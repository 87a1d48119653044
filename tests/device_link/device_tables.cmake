corvantis_add_test(NAME test_device_tables LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_IPDongleTable.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_DongleConfig.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_StartupReads.cpp
  LIBS corvantis_device_link corvantis_dongle_sim)
