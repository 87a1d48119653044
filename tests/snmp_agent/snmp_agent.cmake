corvantis_add_test(NAME test_snmp_agent LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_oid_lookup.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_agent_settings.cpp
  LIBS marlowin_snmp_agent)
