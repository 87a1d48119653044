# The agent's skinned controls and their confirmation dialog. The screenshot
# test (of those and of the agent window and the test manager) runs under its
# own X server (Xvfb) and compares against the committed pictures in
# reference/.
corvantis_add_test(NAME test_snmp_agent_skin LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_UCTitleBar.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_UCtrlQVNButton.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_FormConfirmYESNO.cpp
  LIBS marlowin_skin Qt6::Test)
target_compile_definitions(test_snmp_agent_skin PRIVATE
  MARLOWIN_SKIN_DIR="${PROJECT_SOURCE_DIR}/snmp_agent/skin")

corvantis_add_test(NAME test_snmp_agent_skin_screenshots LABEL gui XVFB
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_skin_screenshots.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_form_screenshots.cpp
  LIBS marlowin_forms corvantis_test_screenshots)
target_compile_definitions(test_snmp_agent_skin_screenshots PRIVATE
  MARLOWIN_SKIN_DIR="${PROJECT_SOURCE_DIR}/snmp_agent/skin"
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP"
  SKIN_REFERENCE_DIR="${CMAKE_CURRENT_LIST_DIR}/reference"
  SKIN_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

corvantis_add_test(NAME test_snmp_agent_form LABEL gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_FormMarlowin.cpp
  LIBS marlowin_forms Qt6::Test)
target_compile_definitions(test_snmp_agent_form PRIVATE
  MARLOWIN_SKIN_DIR="${PROJECT_SOURCE_DIR}/snmp_agent/skin"
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")

# The test manager against the agent core, which answers from a scratch copy
# of the service database.
corvantis_add_test(NAME test_snmp_agent_test_manager LABEL db
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_FormSNMPManager.cpp
  LIBS marlowin_forms corvantis_test_service_db Qt6::Test)
target_compile_definitions(test_snmp_agent_test_manager PRIVATE
  MARLOWIN_SKIN_DIR="${PROJECT_SOURCE_DIR}/snmp_agent/skin"
  MARLOWIN_SHIPPED_DIR="${PROJECT_SOURCE_DIR}/apps/marlowin/SNMP")
