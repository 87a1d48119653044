corvantis_add_test(NAME test_device_link_pure LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mConvertion.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_readingTexts.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_mPDUCmd.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_clsMD5.cpp
  LIBS corvantis_device_link)
