# The device list and its jack menus, the tray's popups, the application settings and the information
# dialogs.
target_sources(panelwindows PRIVATE
  src/AppSettingHandler.cpp
  src/DeviceListHandler.cpp
  src/InfoHandler.cpp
  src/InformationFile.cpp
  src/JackMenu.cpp
  src/SystemTrayHandler.cpp
)
target_link_libraries(panelwindows PUBLIC markup skin)
target_sources(panelwindows_tests PRIVATE
  tests/AppSettingTest.cpp
  tests/DeviceListTest.cpp
  tests/InfoTest.cpp
  tests/SystemTrayTest.cpp
)
target_link_libraries(panelwindows_tests PRIVATE uitest_markup)
add_dependencies(panelwindows_tests information_data)

# The device list's jack menus, one per endpoint from one template: menu name, endpoint name.
set(jackMenus
  MenuSpeakers Speaker  MenuSpeakersQuarter SpeakerQuarter  MenuHeadPhone HeadPhone  MenuHDMI HDMI
  MenuSPDIFOut SPDIFOut  MenuMicIn MicIn  MenuDesktopMic DesktopMic  MenuLineIn LineIn  MenuSPDIFIn SPDIFIn
  MenuSPDIFInRCA SPDIFInRCA  MenuStereoMixer StereoMix)
while(jackMenus)
  list(POP_FRONT jackMenus menu ENDPOINT)
  configure_file(${CORVANE_ROOT}/data/skin/Panorel/JackMenu.zml.in ${CV_PANEL_SKIN_DIR}/${menu}.zml @ONLY)
endwhile()

# "Information.info", the module list the information dialog's detail window shows, in the program
# folder's image of the build tree.
set(informationFile ${CV_LUMET_PROGRAM_DIR}/Information.info)
add_custom_command(OUTPUT ${informationFile}
  COMMAND ${CMAKE_COMMAND} -E copy ${CORVANE_ROOT}/data/Information.info ${informationFile}
  DEPENDS ${CORVANE_ROOT}/data/Information.info)
add_custom_target(information_data ALL DEPENDS ${informationFile})
install(FILES ${informationFile} DESTINATION lumet)
