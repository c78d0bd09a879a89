<Profile Name="UserDefine">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerVol">
      <Property Name="Enable_SMART_VOLUME_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EXControl" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerSetting">
      <Property Name="DevChannelNumControl" Value="8" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_Channel_COPY_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_SwapSrBk_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_SwapLfeCn_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerHWEQ">
      <Property Name="HWEQBassControl" Value="0.000000" UIName="" ValueType="" Args="0" ArgsType="" />
      <Property Name="HWEQTrebleControl" Value="0.000000" UIName="" ValueType="" Args="0" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerSamplingRate">
      <Property Name="DevSampleRateControl" Value="48000" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="16" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerEQ">
      <Property Name="Enable_EQ_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerEM">
      <Property Name="Enable_RFX_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ENVIRONMENT" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ROOMSIZE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerVirtual">
      <Property Name="Enable_SS_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LF_ANGLE" Value="-45" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_RF_ANGLE" Value="45" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LB_ANGLE" Value="-135" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_RB_ANGLE" Value="135" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LS_ANGLE" Value="-90" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_RS_ANGLE" Value="90" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_C_ANGLE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LFE_ANGLE" Value="15" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LF_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_RF_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LB_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_RB_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LS_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_RS_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_C_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SS_LFE_DIST" Value="34" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_Channel_COPY_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="" Value="0" UIName="__WiseArround" ValueType="" Args="" ArgsType="" />
      <Property Name="" Value="0" UIName="__CounterClockwise" ValueType="" Args="" ArgsType="" />
      <Property Name="" Value="0" UIName="__Clockwise" ValueType="" Args="" ArgsType="" />
      <Property Name="" Value="0" UIName="__Manual" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerGravelo">
      <Property Name="Enable_BM_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="BM_Slider_Frequency" Value="100" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="BM_Slider_BassLevel" Value="12" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="BM_LargeSpeaker" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerPitchShifter">
      <Property Name="Enable_KEYSHIFT_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="KEYSHIFT_LEVEL" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerVocalFading">
      <Property Name="Enable_VOCALCANCEL_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VOCALCANCEL_LEVEL" Value="50" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavSurroundSpeakers">
      <Property Name="Enable_VELDAN_HPSPK_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_USEHP" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_SFX" Value="50" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_SPKANGLE" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_Channel_COPY_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerDTSSS">
      <Property Name="Enable_SURRSENS_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_SURRSENS_USEHP" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SURRSENS_CONTENTTYPE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SURRSENS_EXPFACTOR" Value="50" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SURRSENS_SPEAKERANGLE" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SURRSENS_MIXLFE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="ENABLE_SURRSENS_DIALOGCLARITY" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="SURRSENS_DIALOGCLARITY_GAIN" Value="50" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerDTSNeoPC">
      <Property Name="Enable_NEOPC_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="NEOPC_MODE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="NEOPC_SLIDER_DIMENSION" Value="7" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="NEOPC_SLIDER_CENTERGAIN" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerDolbyHPVS">
      <Property Name="Enable_DHDVS_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DHDVS_USEDH" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DH_Mode" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DVS_Mode" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerDolbyPLIIx">
      <Property Name="Enable_PLIIX_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_MODE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_SLIDER_DIMENSION" Value="7" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_SLIDER_CENTERWIDTH" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_PANORAMA" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavSmartVolume">
      <Property Name="Enable_ADAPTIVEVOLUME_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="ADAPTIVEVOLUME_LEVEL" Value="70" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="ADAPTIVEVOLUME_MODE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Mode" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Level" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_CutOffFrequency" Value="200" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavAudioSheenor">
      <Property Name="Enable_AUDIOSHEENOR_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="AUDIOSHEENOR_LEVEL" Value="7" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerVirtualDolbyHPVS">
      <Property Name="EnableVirtualSurroundEffect" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VirtualSurroundRoomSize" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
