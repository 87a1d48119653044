corvantis_add_test(NAME test_device_link_helpers LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_file_helpers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_time_count.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_ping_ip.cpp
  LIBS corvantis_device_link)
# A real ICMP echo, to 127.0.0.1 only.
corvantis_add_test(NAME test_device_link_ping LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ping_loopback.cpp
  LIBS corvantis_device_link)
