# The status panel, the message box and the two prompts.
target_sources(panelwindows PRIVATE
  src/MessageBoxHandlers.cpp
  src/PanelStatusHandler.cpp
  src/StatusTables.cpp
)
target_sources(panelwindows_tests PRIVATE
  tests/MessageBoxTest.cpp
  tests/StatusPanelTest.cpp
)
target_link_libraries(panelwindows_tests PRIVATE uitest uitest_layer skin_testing markup_testing)
add_dependencies(panelwindows_tests profile_data)
