<Profile Name="UserDefine">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerSetting">
      <Property Name="DevChannelNumControl" Value="8" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerSamplingRate">
      <Property Name="DevSampleRateControl" Value="48000" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="24" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerEM">
      <Property Name="Enable_RFX_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ENVIRONMENT" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ROOMSIZE" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerDolbyPLIIx">
      <Property Name="Enable_PLIIX_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_MODE" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_SLIDER_DIMENSION" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_SLIDER_CENTERWIDTH" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="PLIIX_PANORAMA" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Mode" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Level" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_CutOffFrequency" Value="100" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneSamplingRate">
      <Property Name="DevSampleRateControl" Value="48000" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="24" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneEM">
      <Property Name="Enable_RFX_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ENVIRONMENT" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="RFX_ROOMSIZE" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneDolbyHPV2">
      <Property Name="Enable_DHV2_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Mode" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_Level" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VIRTUALBASS_CutOffFrequency" Value="100" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
