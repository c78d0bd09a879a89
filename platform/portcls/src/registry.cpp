/*
 * Turns registry locations into reference-counted key objects for port-class drivers, and passes
 * device property queries to the I/O manager. PcNewRegistryKey picks an open routine by key type,
 * gets a raw handle and gives it to Wrap, which makes the object that owns it. The object's
 * methods forward to the Zw registry calls on that handle, and NewSubKey feeds the handle of a
 * child key back through Wrap, so both routes share one ownership rule.
 */
#include "portcls/registry.h"

namespace {

constexpr ULONG kRegistryKeyTag = MakeTag("PcRk");

class CRegistryKey : public IRegistryKey, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  CRegistryKey(PUNKNOWN outerUnknown, HANDLE key) : CUnknown(outerUnknown), m_Key(key) {}
  // The object owns the handle from construction on, so nobody else may close it once a
  // CRegistryKey exists.
  ~CRegistryKey() override { ZwClose(m_Key); }

  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IRegistryKey) return ReturnInterface(static_cast<IRegistryKey*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  NTSTATUS QueryKey(KEY_INFORMATION_CLASS infoClass, PVOID information, ULONG length, ULONG* resultLength) override {
    return ZwQueryKey(m_Key, infoClass, information, length, resultLength);
  }
  NTSTATUS QueryValueKey(PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID information,
                         ULONG length, ULONG* resultLength) override {
    return ZwQueryValueKey(m_Key, valueName, infoClass, information, length, resultLength);
  }
  NTSTATUS SetValueKey(PUNICODE_STRING valueName, ULONG type, PVOID data, ULONG dataSize) override {
    return ZwSetValueKey(m_Key, valueName, 0, type, data, dataSize);
  }
  NTSTATUS NewSubKey(IRegistryKey** subKey, PUNKNOWN outerUnknown, ACCESS_MASK access, PUNICODE_STRING subKeyName,
                     ULONG createOptions, ULONG* disposition) override {
    OBJECT_ATTRIBUTES attributes;
    // The open key is the root directory, so subKeyName is read relative to it. OBJ_KERNEL_HANDLE
    // keeps the new handle out of the calling process's handle table.
    InitializeObjectAttributes(&attributes, subKeyName, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, m_Key, nullptr);
    HANDLE key = nullptr;
    const NTSTATUS status = ZwCreateKey(&key, access, &attributes, 0, nullptr, createOptions, disposition);
    if (!NT_SUCCESS(status)) return status;
    return Wrap(key, outerUnknown, subKey);
  }

  // Hands out `key` as a registry key object; the handle is closed when that fails.
  static NTSTATUS Wrap(HANDLE key, PUNKNOWN outerUnknown, IRegistryKey** registryKey) {
    auto* object = new (NonPagedPool, kRegistryKeyTag) CRegistryKey(outerUnknown, key);
    // With no object there is no destructor to close the handle, so it is closed here.
    if (object == nullptr) {
      ZwClose(key);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    // The temporary reference keeps the object alive across the query. If the query succeeds, the
    // caller's reference outlives the release; if it fails, the release drops the count to zero
    // and the destructor closes the handle.
    object->NonDelegatingAddRef();
    const NTSTATUS status = object->NonDelegatingQueryInterface(IID_IRegistryKey, reinterpret_cast<PVOID*>(registryKey));
    object->NonDelegatingRelease();
    return status;
  }

 private:
  HANDLE m_Key;
};

// ZwCreateKey opens the key when it exists and creates it otherwise, and reports which through
// disposition. Name and root come from the caller's attributes.
NTSTATUS OpenGeneralKey(OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access, ULONG createOptions, ULONG* disposition,
                        HANDLE* key) {
  if (attributes == nullptr) return STATUS_INVALID_PARAMETER;
  return ZwCreateKey(key, access, attributes, 0, nullptr, createOptions, disposition);
}

}  // namespace

NTSTATUS PcNewRegistryKey(IRegistryKey** registryKey, PUNKNOWN outerUnknown, ULONG keyType, ACCESS_MASK access,
                          PVOID deviceObject, PVOID, OBJECT_ATTRIBUTES* attributes, ULONG createOptions,
                          ULONG* disposition) {
  if (registryKey == nullptr) return STATUS_INVALID_PARAMETER;
  *registryKey = nullptr;
  auto* device = static_cast<PDEVICE_OBJECT>(deviceObject);
  HANDLE key = nullptr;
  // An unknown keyType leaves this status in place and so fails below without opening anything.
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  switch (keyType) {
    case GeneralRegistryKey:
      status = OpenGeneralKey(attributes, access, createOptions, disposition, &key);
      break;
    // The three device-based types ignore attributes, createOptions and disposition, so
    // disposition isn't written for them.
    case DeviceRegistryKey:
      status = IoOpenDeviceRegistryKey(device, PLUGPLAY_REGKEY_DEVICE, access, &key);
      break;
    case DriverRegistryKey:
      status = IoOpenDeviceRegistryKey(device, PLUGPLAY_REGKEY_DRIVER, access, &key);
      break;
    case HwProfileRegistryKey:
      status = IoOpenDeviceRegistryKey(device, PLUGPLAY_REGKEY_DEVICE | PLUGPLAY_REGKEY_CURRENT_HWPROFILE, access,
                                       &key);
      break;
    default:
      break;
  }
  if (!NT_SUCCESS(status)) return status;
  return CRegistryKey::Wrap(key, outerUnknown, registryKey);
}

NTSTATUS PcGetDeviceProperty(PVOID deviceObject, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength, PVOID buffer,
                             ULONG* resultLength) {
  if (deviceObject == nullptr) return STATUS_INVALID_PARAMETER;
  return IoGetDeviceProperty(static_cast<PDEVICE_OBJECT>(deviceObject), property, bufferLength, buffer, resultLength);
}
