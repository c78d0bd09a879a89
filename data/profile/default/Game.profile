<Profile Name="UserDefine">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerSetting">
      <Property Name="DevChannelNumControl" Value="6" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerHWEQ">
      <Property Name="HWEQBassControl" Value="-2.000000" UIName="" ValueType="" Args="0" ArgsType="" />
      <Property Name="HWEQTrebleControl" Value="3.000000" UIName="" ValueType="" Args="0" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerSamplingRate">
      <Property Name="DevSampleRateControl" Value="44100" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="DevBitDepthControl" Value="16" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="-1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavSurroundSpeakers">
      <Property Name="Enable_VELDAN_HPSPK_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_USEHP" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_SFX" Value="70" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_SPKANGLE" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="SpeakerQuavDynamicBass">
      <Property Name="Enable_VIRTUALBASS_LFX" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneSetting">
      <Property Name="DevChannelNumControl" Value="8" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneEQ">
      <Property Name="Enable_EQ_GFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider1" Value="-2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider2" Value="-1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider3" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider4" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider5" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider6" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider7" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider8" Value="4" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider9" Value="3" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="EQ_Slider10" Value="2" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavSurroundHeadPhone">
      <Property Name="Enable_VELDAN_HPSPK_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_USEHP" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_ROOMSIZE" Value="0" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VELDAN_HPSPK_MODE" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
    <ApoEffect Name="HeadPhoneQuavVoiceClarity">
      <Property Name="Enable_VOICECLARITY_LFX" Value="1" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VOICECLARITY_LEVEL" Value="8" UIName="" ValueType="" Args="" ArgsType="" />
      <Property Name="VOICECLARITY_NOISESUPP_LEVEL" Value="10" UIName="" ValueType="" Args="" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
