<Profile Name="UserDefine">
  <Endpoint Name="Speakers" DataFlow="Out">
    <ApoEffect Name="SpeakerHWEQ">
      <Property Name="HWEQBassControl" Value="nan" UIName="" ValueType="" Args="0" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
