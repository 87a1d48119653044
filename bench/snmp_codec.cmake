corvantis_add_bench(NAME bench_snmp_codec
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_snmp_codec.cpp
  LIBS marlowin_snmp_codec)
