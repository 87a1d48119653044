corvantis_add_test(NAME test_snmp_agent LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_oid_lookup.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_agent_settings.cpp
  LIBS marlowin_snmp_agent)

corvantis_add_test(NAME test_snmp_agent_managers LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_agent_managers.cpp
  LIBS marlowin_snmp_agent corvantis_test_service_db)
target_compile_definitions(test_snmp_agent_managers PRIVATE
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")

corvantis_add_test(NAME test_snmp_agent_program LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_agent_program.cpp
  LIBS marlowin_snmp_agent)
add_dependencies(test_snmp_agent_program Marlowin)
target_compile_definitions(test_snmp_agent_program PRIVATE
  MARLOWIN_PROGRAM="$<TARGET_FILE:Marlowin>"
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")

corvantis_add_test(NAME test_snmp_agent_db_restart LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_agent_db_restart.cpp
  LIBS marlowin_snmp_agent corvantis_test_service_db)
target_compile_definitions(test_snmp_agent_db_restart PRIVATE
  PGCLUSTER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/pgcluster"
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")

# The listener under traffic it cannot answer, and one listener a start.
corvantis_add_test(NAME test_snmp_agent_listener LABEL net
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_agent_listener.cpp
  LIBS marlowin_snmp_agent)
target_compile_definitions(test_snmp_agent_listener PRIVATE
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")
