/*
 * Keeps the on/off value of a DSP node in step with the device, reached through the unit's feature
 * control, and with the driver's stored settings. Init comes first, since it supplies the unit,
 * control and device object that the later calls use. A change goes to the device and then to the
 * member and the settings; a re-read goes from the device to both. m_Lock keeps these updates from
 * interleaving with GetEnable.
 */
#include "ks/DspNode.h"

#include "core/Settings.h"
#include "ks/NodeSettings.h"

CDspNode::CDspNode(PUNKNOWN outerUnknown, ULONG id) : CDspNodeBase(outerUnknown, id) {
  KeInitializeSpinLock(&m_NodeSpinLock);
}

NTSTATUS CDspNode::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
  return CDspNodeBase::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CDspNode::Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  m_Unit = unit;
  m_Control = control;
  CInterface<IFeatureUnitControl> controls(unit, IID_IFeatureUnitControl);
  if (!controls) return controls.Status();
  m_Changed = 0;
  m_PendingChanged = 0;
  m_DeviceObject = deviceObject;
  m_State = 1;
  BYTE enable = 0;
  // A failed read counts as 0. The settings call then receives that byte and can replace it with
  // the stored value; nothing is sent to the device here.
  if (!NT_SUCCESS(controls->GetByteControl(m_Control, 0, &enable))) enable = 0;
  ReadWriteNodeSetting(m_DeviceObject, kSettingRead, m_Id, &enable, sizeof enable);
  m_Enable = enable;
  return SetSourceId(0);
}

NTSTATUS CDspNode::SetEnable(BYTE enable) {
  CMutexGuard guard(m_Lock);
  CInterface<IFeatureUnitControl> controls(m_Unit, IID_IFeatureUnitControl);
  if (!controls) return controls.Status();
  const NTSTATUS status = controls->SetByteControl(m_Control, 0, enable);
  RaiseFlag(&m_PendingChanged);
  RaiseFlag(&m_Changed);
  // A refused value is neither held nor stored, so GetEnable goes on returning the last accepted
  // one.
  if (NT_SUCCESS(status)) {
    m_Enable = enable;
    ReadWriteNodeSetting(m_DeviceObject, kSettingWrite, m_Id, &enable, sizeof enable);
  }
  return status;
}

NTSTATUS CDspNode::GetEnable(BYTE* enable) {
  CMutexGuard guard(m_Lock);
  if (enable == nullptr) return STATUS_INVALID_PARAMETER;
  *enable = m_Enable;
  return STATUS_SUCCESS;
}

NTSTATUS CDspNode::ReadSettings() {
  CMutexGuard guard(m_Lock);
  CInterface<IFeatureUnitControl> controls(m_Unit, IID_IFeatureUnitControl);
  if (!controls) return controls.Status();
  BYTE enable = 0;
  const NTSTATUS status = controls->GetByteControl(m_Control, 0, &enable);
  if (NT_SUCCESS(status)) {
    m_Enable = enable;
    RaiseFlag(&m_Changed);
    // The device wins here: its value overwrites the stored one, the reverse of Init.
    ReadWriteNodeSetting(m_DeviceObject, kSettingWrite, m_Id, &enable, sizeof enable);
  }
  return status;
}

NTSTATUS CDspNode::SetFormat(const WAVEFORMATEXTENSIBLE* format) {
  if (format == nullptr) return STATUS_INVALID_PARAMETER;
  m_Format = *format;
  return STATUS_SUCCESS;
}
