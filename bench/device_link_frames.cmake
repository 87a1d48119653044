corvantis_add_bench(NAME bench_device_link_frames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_device_link_frames.cpp
  LIBS corvantis_device_link)
