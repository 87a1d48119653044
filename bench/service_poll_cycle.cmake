corvantis_add_bench(NAME bench_service_poll_cycle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_service_poll_cycle.cpp
  LIBS corvantis_service corvantis_dongle_sim)
