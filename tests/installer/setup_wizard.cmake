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
# The wizard's pages on an X server of their own, compared with the pictures
# in reference/.
corvantis_add_test(NAME test_installer_screens LABEL gui XVFB
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_setup_screens.cpp
  LIBS corvantis_installer Qt6::Test)
target_compile_definitions(test_installer_screens PRIVATE
  WIZARD_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/reference"
  WIZARD_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/installer")
