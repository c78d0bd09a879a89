<Profile Name="UserDefine">
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneVol">
      <Property Name="Enable_SMART_VOLUME_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EXControl" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneSetting">
      <Property Name="DevChannelNumControl" Value="8" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneHWEQ">
      <Property Name="HWEQBassControl" Value="0.000000" UIName="" ValueType="" Args="0" ArgsType="" />
      <Property Name="HWEQTrebleControl" Value="0.000000" UIName="" ValueType="" Args="0" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneSamplingRate">
      <Property Name="DevSampleRateControl" Value="48000" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="16" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneEQ">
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
    <ApoEffect Name="HeadPhoneEM">
      <Property Name="Enable_RFX_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ENVIRONMENT" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ROOMSIZE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavSurroundHeadPhone">
      <Property Name="Enable_VELDAN_HPSPK_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_USEHP" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_ROOMSIZE" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="Enable_Channel_COPY_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_MODE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneDolbyHPV2">
      <Property Name="Enable_DHV2_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavSmartVolume">
      <Property Name="Enable_ADAPTIVEVOLUME_GFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="ADAPTIVEVOLUME_LEVEL" Value="70" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="ADAPTIVEVOLUME_MODE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Mode" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Level" Value="5" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_CutOffFrequency" Value="200" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavVoiceClarity">
      <Property Name="Enable_VOICECLARITY_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VOICECLARITY_LEVEL" Value="7" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VOICECLARITY_NOISESUPP_LEVEL" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
