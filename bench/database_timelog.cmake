# Needs the scratch-database fixture of the tests, so it is built with them.
if(TARGET corvantis_test_service_db)
  corvantis_add_bench(NAME bench_database_timelog
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_database_timelog.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../tests/support/LogRows.cpp
    LIBS corvantis_database corvantis_service corvantis_test_service_db)
endif()
