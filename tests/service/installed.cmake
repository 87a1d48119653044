# The installed program against a private cluster of its own (it uses the
# fixed database name) and simulated dongles.
corvantis_add_test(NAME test_service_installed LABEL db TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_installed_program.cpp
  LIBS corvantis_test_installed corvantis_dongle_sim)

# Device, group link and dongle requests from psql carried out by the
# installed service on simulated dongles.
corvantis_add_test(NAME test_service_installed_requests LABEL db TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_installed_requests.cpp
  LIBS corvantis_test_installed corvantis_dongle_sim Qt6::Test)

# The minute jobs of the installed service with simulated dongles and a real
# SMTP server: waits on whole minutes, about three and a half of them.
corvantis_add_test(NAME test_service_installed_jobs LABEL db TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_installed_jobs.cpp
  LIBS corvantis_test_installed corvantis_test_smtp corvantis_dongle_sim)
