# net-snmp's library is the anchor the codec is measured against.
find_library(NETSNMP_LIBRARY netsnmp)
if(NETSNMP_LIBRARY)
  corvantis_add_bench(NAME bench_snmp_codec
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_snmp_codec.cpp
    LIBS marlowin_snmp_codec ${NETSNMP_LIBRARY})
else()
  message(STATUS "libnetsnmp not found: bench_snmp_codec is not built")
endif()
