corvantis_add_test(NAME test_service_status_evaluation LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_status_evaluation.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_sensor_evaluation.cpp
  LIBS corvantis_service corvantis_dongle_sim)

corvantis_add_test(NAME test_service_status_store LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_status_store.cpp
  LIBS corvantis_service corvantis_dongle_sim corvantis_test_service_db)

corvantis_add_test(NAME test_service_identity_replies LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_identity_replies.cpp
  LIBS corvantis_service corvantis_dongle_sim)
target_compile_definitions(test_service_identity_replies PRIVATE
  CORVANTIS_MODEL_FILE="${PROJECT_SOURCE_DIR}/apps/corvantis/ModelMapper.ini")
