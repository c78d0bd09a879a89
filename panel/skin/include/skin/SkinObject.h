#pragma once
// The object part of every skin element (controls, panels, dialogs): what the markup builders talk
// to, and the event sink (the handler) of the element and of everything below it.
//
// Sink ownership: the object owns its sink. A sink set by code (a host that gives a window its
// handler before loading markup into it) is kept by the markup builders; a sink a markup "Name" made
// is remembered as such, and when a later "Name" replaces it the old one is parked rather than
// released, because controls may still be reporting to it: parked sinks are released with the
// object, after its tree. Controls look their sink up when an event happens.

#include <string>
#include <vector>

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

  // Releases the sink and then the parked ones (a dialog's window does this after its tree went).
  void ReleaseSinks();
  // Replaces the sink, keeping the old one parked until ReleaseSinks.
  void ParkSinkFor(IHandler* handler);
  // Whether the sink is the one a markup "Name" made (pointer identity: a sink set by code is not).
  bool IsMarkupSink() const { return m_pEventSink != nullptr && m_pEventSink == m_pMarkupSink; }

  IHandler* m_pEventSink = nullptr;   // owned
  IHandler* m_pMarkupSink = nullptr;  // the sink a "Name" made, for identity only
  CLayerWnd* m_pLayer = nullptr;      // the layer this object stands for

 private:
  std::vector<IHandler*> m_ParkedSinks;  // owned
};

// The first event sink walking up from `start`: its own, else the first found on the objects above
// its layer: a control above (a panel, or a control holding others) gives its own object, a window's
// root its dialog's; a plain layer or the top of the tree ends the walk with null.
IHandler* FindEventSink(CxSkinObject* start);
// The layer of the object that holds that sink, or null.
CLayerWnd* FindEventSinkLayer(CxSkinObject* start);
