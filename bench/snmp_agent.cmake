if(TARGET corvantis_test_service_db)
  corvantis_add_bench(NAME bench_snmp_agent
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_snmp_agent.cpp
    LIBS marlowin_snmp_agent corvantis_test_service_db)
  target_compile_definitions(bench_snmp_agent PRIVATE
    MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")
endif()
