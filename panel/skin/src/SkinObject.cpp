#include "skin/SkinObject.h"

#include <utility>

#include "skin/LayerWnd.h"
#include "skin/SkinCtrl.h"

namespace {

// The skin object the walk goes on with above `parent` (the parent layer of the last object's
// layer), tested by run-time class at every step: a control (a panel included) gives its own object,
// a window's root gives its dialog's; anything else (a plain layer, no parent) ends the walk.
CxSkinObject* ObjectOf(CLayerWnd* parent) {
  if (parent == nullptr) return nullptr;
  if (parent->IsKindOf(RUNTIME_CLASS(CxSkinCtrl))) return static_cast<CxSkinCtrl*>(parent);
  if (parent->m_pOwnerWnd != nullptr) return parent->GetSkinObject();
  return nullptr;
}

// The object whose sink answers for `start`, or null.
CxSkinObject* SinkHolder(CxSkinObject* start) {
  for (CxSkinObject* object = start; object != nullptr;) {
    if (object->m_pEventSink != nullptr) return object;
    if (object->m_pLayer == nullptr) return nullptr;
    object = ObjectOf(object->m_pLayer->GetParent());
  }
  return nullptr;
}

}  // namespace

CxSkinObject::~CxSkinObject() { ReleaseSinks(); }

void CxSkinObject::ReleaseSinks() {
  m_pMarkupSink = nullptr;
  if (IHandler* sink = std::exchange(m_pEventSink, nullptr)) sink->Release();
  std::vector<IHandler*> parked;
  parked.swap(m_ParkedSinks);
  for (IHandler* sink : parked) sink->Release();
}

void CxSkinObject::ParkSinkFor(IHandler* handler) {
  if (m_pEventSink != nullptr) m_ParkedSinks.push_back(m_pEventSink);
  m_pEventSink = handler;
}

IHandler* FindEventSink(CxSkinObject* start) {
  CxSkinObject* holder = SinkHolder(start);
  return holder != nullptr ? holder->m_pEventSink : nullptr;
}

CLayerWnd* FindEventSinkLayer(CxSkinObject* start) {
  CxSkinObject* holder = SinkHolder(start);
  return holder != nullptr ? holder->m_pLayer : nullptr;
}
