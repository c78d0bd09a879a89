# The device panels' markup files "apo<panel>.zml" in the skin folder of the build tree: thin files
# made from the table below, each naming its panel (the handler factory's name), giving it its title
# and embedding the body it shares with the other endpoints' panels of its kind (data/skin/Panorel/
# Panels). The recording panels also carry the ListenToDevice switch, whose Tag names their endpoint, at
# the right end of the title row.
set(devicePanelBodyWidth 520)
set(devicePanelBodyHeight 324)
set(devicePanelTitleHeight 32)

# Panel name, body, endpoint the ListenToDevice switch names (empty: none).
set(devicePanels
  "SpeakerVol|SpeakerVolume|"
  "SpeakerQuarterVol|SpeakerVolume|"
  "HeadPhoneVol|StereoVolume|"
  "SPDIFOutVol|StereoVolume|"
  "HDMIVol|StereoVolume|"
  "SPDIFInVol|StereoVolume|"
  "StereoMixVol|StereoVolume|"
  "MicInVol|CaptureVolume|MicIn"
  "DesktopMicVol|CaptureVolume|DesktopMic"
  "LineInVol|CaptureVolume|LineIn"
  "SpeakerSetting|SpeakerSettings|"
  "SpeakerQuarterSetting|SpeakerSettings|"
  "HeadPhoneSetting|HeadPhoneSettings|"
  "SPDIFOutSetting|SPDIFOutSettings|"
  "HDMISamplingRate|SamplingRate|"
  "HeadPhoneSamplingRate|SamplingRate|"
  "LineInSamplingRate|SamplingRate|"
  "MicInSamplingRate|SamplingRate|"
  "DesktopMicSamplingRate|SamplingRate|"
  "SPDIFInSamplingRate|SamplingRate|"
  "SPDIFOutSamplingRate|SamplingRate|"
  "SpeakerSamplingRate|SamplingRate|"
  "StereoMixSamplingRate|SamplingRate|")

foreach(row ${devicePanels})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 panel)
  list(GET fields 1 body)
  list(GET fields 2 listen)
  set(listenSwitch "")
  set(titleWidth 480)
  if(listen)
    # In the title row, at its right end: the panel's own switch, clear of the level cards.
    set(titleWidth 300)
    set(listenSwitch
      "  <CheckBox Style=\"Switch\" Name=\"ListenToDevice\" Tag=\"${listen}\" Left=\"318\" Top=\"2\" Width=\"200\" Height=\"26\"\n            Text=\"ml_DevicePanels_ListenToDevice\" ToolTip=\"ml_DevicePanels_ListenToDeviceTip\" />\n")
  endif()
  file(CONFIGURE OUTPUT ${CV_PANEL_SKIN_DIR}/apo${panel}.zml @ONLY CONTENT
"<?xml version=\"1.0\" encoding=\"utf-8\"?>
<!-- The device panel \"${panel}\" (made by the build from the device panel table): its title over the
     body \"Panels\\${body}\". -->
<Canvas Name=\"${panel}\">
  <TextBlock Style=\"Title\" Left=\"16\" Top=\"4\" Width=\"${titleWidth}\" Text=\"ml_DevicePanels_${panel}\" />
  <Embed Name=\"Panels\\${body}\" Left=\"0\" Top=\"${devicePanelTitleHeight}\" Width=\"${devicePanelBodyWidth}\"
         Height=\"${devicePanelBodyHeight}\" />
${listenSwitch}</Canvas>
")
endforeach()
