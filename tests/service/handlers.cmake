# The login, settings, log and PDU-table requests against a scratch database,
# and the daily backup into the folder they set.
corvantis_add_test(NAME test_service_handlers_db LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_settings_handlers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_login_handlers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_log_handlers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_refusal_lines.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_backup_job_db.cpp
          ${CMAKE_CURRENT_LIST_DIR}/HandlerRig.h ${CMAKE_CURRENT_LIST_DIR}/../support/LogRows.cpp
  LIBS corvantis_test_service_db corvantis_service corvantis_test_smtp)
