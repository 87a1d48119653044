# The link events against simulated dongles on loopback and a scratch database.
corvantis_add_test(NAME test_service_links LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_link_events.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ServiceLinkRig.h
  LIBS corvantis_test_service_db corvantis_service corvantis_dongle_sim Qt6::Test)
corvantis_add_test(NAME test_service_reply_dispatch LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reply_dispatch.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ServiceLinkRig.h
  LIBS corvantis_test_service_db corvantis_service corvantis_dongle_sim Qt6::Test)
target_compile_definitions(test_service_reply_dispatch PRIVATE
  CORVANTIS_MODEL_FILE="${PROJECT_SOURCE_DIR}/apps/corvantis/ModelMapper.ini")

# The device and group link request handlers on a scratch database, with
# recording links and simulated dongles on loopback.
corvantis_add_test(NAME test_service_request_handlers LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_request_handlers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ServiceLinkRig.h
  LIBS corvantis_test_service_db corvantis_service corvantis_dongle_sim Qt6::Test)

# Requests written as the front end writes them, carried out on real links
# towards a simulated dongle: what reaches the PDUs.
corvantis_add_test(NAME test_service_device_requests LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_device_requests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ServiceLinkRig.h
  LIBS corvantis_test_service_db corvantis_service corvantis_dongle_sim)
target_compile_definitions(test_service_device_requests PRIVATE
  CORVANTIS_MODEL_FILE="${PROJECT_SOURCE_DIR}/apps/corvantis/ModelMapper.ini")
