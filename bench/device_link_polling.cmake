corvantis_add_bench(NAME bench_device_link_polling
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_device_link_polling.cpp
  LIBS corvantis_device_link corvantis_dongle_sim)
