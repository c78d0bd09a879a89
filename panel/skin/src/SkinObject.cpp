#include "skin/SkinObject.h"

#include "skin/LayerWnd.h"

namespace {

// The object whose sink answers for `start`, or null.
CxSkinObject* SinkHolder(CxSkinObject* start) {
  for (CxSkinObject* object = start; object != nullptr;) {
    if (object->m_pEventSink != nullptr) return object;
    if (object->m_pLayer == nullptr) return nullptr;
    // Plain layers between two skin objects are passed over.
    CLayerWnd* parent = object->m_pLayer->GetParent();
    while (parent != nullptr && parent->GetSkinObject() == nullptr) parent = parent->GetParent();
    object = parent != nullptr ? parent->GetSkinObject() : nullptr;
  }
  return nullptr;
}

}  // namespace

CxSkinObject::~CxSkinObject() {
  if (m_pEventSink != nullptr) m_pEventSink->Release();
}

IHandler* FindEventSink(CxSkinObject* start) {
  CxSkinObject* holder = SinkHolder(start);
  return holder != nullptr ? holder->m_pEventSink : nullptr;
}

CLayerWnd* FindEventSinkLayer(CxSkinObject* start) {
  CxSkinObject* holder = SinkHolder(start);
  return holder != nullptr ? holder->m_pLayer : nullptr;
}
