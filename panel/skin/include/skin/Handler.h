#pragma once
// The handler: the event sink of a window or panel. A handler implements the eight listener
// interfaces in this fixed order; a control reaches its own listener by converting the sink to the
// interface of its kind (`ListenerOf`, an ordinary C++ conversion).

#include <string>

#include "win32/types.h"

class CLayerWnd;

// Marker base of every listener.
class IEventListener {
 public:
  virtual ~IEventListener() = default;
};

class IxSkinPanelListener {
 public:
  virtual void OnScroll(int vertical, int position) = 0;

 protected:
  ~IxSkinPanelListener() = default;
};

class IxSkinButtonListener {
 public:
  virtual BOOL OnClick(const std::u16string& name) = 0;
  virtual BOOL OnRClick(const std::u16string& name) = 0;
  virtual BOOL OnDblClick(const std::u16string& name) = 0;

 protected:
  ~IxSkinButtonListener() = default;
};

class IxSkinComboBoxListener {
 public:
  virtual void OnSelChange(const std::u16string& name, int index) = 0;

 protected:
  ~IxSkinComboBoxListener() = default;
};

class IxSkinTextBoxListener {
 public:
  virtual BOOL OnEnter(const std::u16string& name, const std::u16string& text) = 0;
  virtual BOOL OnContextMenu(const std::u16string& name) = 0;
  virtual BOOL OnCaretTimer(const std::u16string& name) = 0;
  virtual BOOL OnKillFocus(const std::u16string& name, const std::u16string& text) = 0;

 protected:
  ~IxSkinTextBoxListener() = default;
};

class IxSkinMenuListener {
 public:
  virtual void OnShow(const std::u16string& menuName, int shown) = 0;
  virtual void OnSelect(const std::u16string& menuName, int itemId, const std::u16string& itemName) = 0;

 protected:
  ~IxSkinMenuListener() = default;
};

class IPanelVirtualSpeakerListener {
 public:
  virtual BOOL OnSpeakerMoved(int index, float angle, float distance, int flag) = 0;
  // values 0-7: the eight angles (radians), 8-15: their radii.
  virtual BOOL OnSpeakersRotated(const float values[16], int flag) = 0;
  virtual void OnRedrawRequest() = 0;

 protected:
  ~IPanelVirtualSpeakerListener() = default;
};

class IxSkinSliderListener {
 public:
  virtual BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) = 0;

 protected:
  ~IxSkinSliderListener() = default;
};

class ISoundPlayListener {
 public:
  virtual void OnPlayStart(int channel) = 0;
  virtual void OnPlayEnd(int channel) = 0;

 protected:
  ~ISoundPlayListener() = default;
};

class IHandler : public IEventListener,
                 public IxSkinPanelListener,
                 public IxSkinButtonListener,
                 public IxSkinComboBoxListener,
                 public IxSkinTextBoxListener,
                 public IxSkinMenuListener,
                 public IPanelVirtualSpeakerListener,
                 public IxSkinSliderListener,
                 public ISoundPlayListener {
 public:
  virtual std::u16string GetName() = 0;
  virtual void Refresh() = 0;
  virtual void OnDriverEvent(int reserved, unsigned mask) = 0;
  virtual void SetPanel(CLayerWnd* panel) = 0;
  virtual void StopWork() = 0;
  virtual BOOL KeepPanelCached() = 0;
  // Destroys the handler.
  virtual void Release() = 0;
  virtual BOOL IsControlVisible(const std::u16string& name) = 0;
  virtual BOOL IsControlEnabled(const std::u16string& name) = 0;

 protected:
  ~IHandler() override = default;
};

// The listener of kind L of an event sink; null for a null sink.
template <typename L>
L* ListenerOf(IHandler* sink) {
  return sink;  // the implicit derived-to-base conversion finds the right sub-object
}
