# Needs the scratch-database fixture of the tests, so it is built with them.
if(TARGET corvantis_test_service_db)
  corvantis_add_bench(NAME bench_service_dispatch
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_service_dispatch.cpp
    LIBS corvantis_service corvantis_test_service_db)
endif()
