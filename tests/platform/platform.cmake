corvantis_add_test(NAME test_platform LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ini_file.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_file_operations.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_icmp_messages.cpp
  LIBS corvantis_platform)
# Real ICMP echoes, to 127.0.0.1 only.
corvantis_add_test(NAME test_platform_icmp LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_icmp_loopback.cpp
  LIBS corvantis_platform)
