#pragma once
// The object part of every skin element (controls, panels, dialogs): what the markup builders talk
// to, and the event sink (the handler) of the element and of everything below it.

#include <string>

#include "skin/Handler.h"
#include "win32/types.h"

class CLayerWnd;

class IxSkinObject {
 public:
  virtual BOOL Create() = 0;
  virtual std::u16string GetTypeName() = 0;
  virtual void SetID(int id) = 0;
  virtual void SetOwner(IxSkinObject* owner) = 0;

 protected:
  ~IxSkinObject() = default;
};

class CxSkinObject : public IxSkinObject {
 public:
  CxSkinObject() = default;
  // Releases the event sink.
  virtual ~CxSkinObject();
  CxSkinObject(const CxSkinObject&) = delete;
  CxSkinObject& operator=(const CxSkinObject&) = delete;

  BOOL Create() override { return FALSE; }
  std::u16string GetTypeName() override { return u""; }
  void SetID(int) override {}
  void SetOwner(IxSkinObject*) override {}

  IHandler* m_pEventSink = nullptr;  // owned
  CLayerWnd* m_pLayer = nullptr;     // the layer this object stands for
};

// The first event sink walking up from `start`: its own, else the first found on the objects above
// its layer: a control above (a panel, or a control holding others) gives its own object, a window's
// root its dialog's; a plain layer or the top of the tree ends the walk with null.
IHandler* FindEventSink(CxSkinObject* start);
// The layer of the object that holds that sink, or null.
CLayerWnd* FindEventSinkLayer(CxSkinObject* start);
