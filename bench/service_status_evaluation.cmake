# The database half needs the scratch-database fixture of the tests.
if(TARGET corvantis_test_service_db)
  corvantis_add_bench(NAME bench_service_status_evaluation
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_service_status_evaluation.cpp
    LIBS corvantis_service corvantis_dongle_sim corvantis_test_service_db)
endif()
