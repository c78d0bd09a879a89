<Profile Name="UserDefine">
  <Endpoint Name="Headphone" DataFlow="Out">
    <ApoEffect Name="HeadPhoneHWEQ">
      <Property Name="HWEQTrebleControl" Value="1e40" UIName="" ValueType="" Args="0" ArgsType="" />
    </ApoEffect>
  </Endpoint>
</Profile>
