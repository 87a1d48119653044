corvantis_add_bench(NAME bench_service_switch_latency
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_service_switch_latency.cpp
  LIBS corvantis_test_installed corvantis_dongle_sim)
