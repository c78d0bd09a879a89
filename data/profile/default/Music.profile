<Profile Name="UserDefine">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerSetting">
      <Property Name="DevChannelNumControl" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerSamplingRate">
      <Property Name="DevSampleRateControl" Value="96000" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="24" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavAudioSheenor">
      <Property Name="Enable_AUDIOSHEENOR_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="AUDIOSHEENOR_LEVEL" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneSetting">
      <Property Name="DevChannelNumControl" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneSamplingRate">
      <Property Name="DevSampleRateControl" Value="96000" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="24" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="-1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
