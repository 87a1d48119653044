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
  LIBS corvantis_installer corvantis_test_screenshots)
target_compile_definitions(test_installer_screens PRIVATE
  WIZARD_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/reference"
  WIZARD_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots/installer")
# The install sequence with stand-in step scripts.
corvantis_add_test(NAME test_installer_sequence LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_install_sequence.cpp
  LIBS corvantis_installer)
# The Debian step scripts with stand-ins for the commands they run.
corvantis_add_test(NAME test_installer_server_parts LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_server_parts.cpp
  LIBS Qt6::Core)
target_compile_definitions(test_installer_server_parts PRIVATE
  SERVER_PARTS_DIR="${PROJECT_SOURCE_DIR}/installer/ServerParts")
# The program's first start through the wizard to the running main form,
# against a cluster of its own.
corvantis_add_test(NAME test_installer_first_run LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_first_run.cpp
  LIBS corvantis_program Qt6::Widgets Qt6::Test)
target_compile_definitions(test_installer_first_run PRIVATE CORVANTIS_SOURCE_TREE="${PROJECT_SOURCE_DIR}")
