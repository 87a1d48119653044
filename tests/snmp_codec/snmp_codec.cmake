corvantis_add_test(NAME test_snmp_codec LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_conversions.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_oid_codec.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_request_processor.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_message_decoder.cpp
  LIBS marlowin_snmp_codec)

corvantis_add_test(NAME test_snmp_codec_net_snmp LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_net_snmp_client.cpp
  LIBS marlowin_snmp_codec Qt6::Network)
