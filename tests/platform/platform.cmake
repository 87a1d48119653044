corvantis_add_test(NAME test_platform LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ini_file.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_file_operations.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_icmp_messages.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_text_checks.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_text_formats.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_stop_signals.cpp
  LIBS corvantis_platform)
# A TCP peer on 127.0.0.1 at a port the kernel picks.
corvantis_add_test(NAME test_platform_sockets LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_socket_control.cpp
  LIBS corvantis_platform Qt6::Network)
# Real ICMP echoes, to 127.0.0.1 only.
corvantis_add_test(NAME test_platform_icmp LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_icmp_loopback.cpp
  LIBS corvantis_platform)
