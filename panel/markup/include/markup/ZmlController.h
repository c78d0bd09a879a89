#pragma once
// CZmlController: the one object through which the panel builds user interface from markup. It owns
// the markup parser (its dictionaries come from "DesignDictResource.zml" in the skin folder), makes an
// element for every tag (the element factory), gives each a control id and attaches it to its parent.
//
// Every load is self-contained: the element tree is destroyed before the call returns, the controls
// stay with their window. A load that throws a control exception is undone at the entry point that
// started it (the element tree destroyed, a root control LoadInto had attached detached and
// deleted), logged, and answered with 0 or null. A file already being loaded (an embed that embeds
// itself, directly or in a loop) or loads nested deeper than kMaxNestedLoads fail like a missing file.

#include <string>

#include "markup/ZmlObject.h"

class IZmlController {
 public:
  // The new root element's control, made inside `parent` at the rectangle; null when the file fails.
  virtual IxSkinObject* LoadInto(const std::u16string& file, IZmlObject* parent, const RECT& rect) = 0;
  // Loads a whole window or menu into an existing host; 1 or 0.
  virtual int LoadWindow(const std::u16string& file, IxSkinObject* host, const RECT* rect) = 0;
  virtual void Release() = 0;
  // Why the last load failed ("" after a success).
  virtual std::u16string GetLastError() = 0;

 protected:
  virtual ~IZmlController() = default;
};

constexpr int kMaxNestedLoads = 8;
constexpr const char16_t* kDesignDictionary = u"DesignDictResource.zml";

// Reads the dictionaries from the skin folder of the text source (panel/Texts.h).
IZmlController* CreateZmlController();

// The process-wide control ids: 10001, 10002, ...; past 60000 they go on from 30001.
unsigned NextControlId();
// Puts the counter back to its start (tests).
void ResetControlIds();
