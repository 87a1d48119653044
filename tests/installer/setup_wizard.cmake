corvantis_add_test(NAME test_installer_platform LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_setup_platform.cpp
  LIBS corvantis_installer)
corvantis_add_test(NAME test_installer_steps LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_step_runner.cpp
  LIBS corvantis_installer)
corvantis_add_test(NAME test_installer_wizard LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_setup_wizard.cpp
  LIBS corvantis_installer)
corvantis_add_test(NAME test_installer_wizard_db LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_setup_wizard_db.cpp
  LIBS corvantis_installer)
