#pragma once
// What the markup elements need from the layers above them, as settable seams: the handler factory
// (a window or panel with a "Name" gets its handler from it), the two hosts an embed hands its area
// to (found on an event sink by dynamic_cast), and the log the markup machinery reports to.

#include <functional>
#include <string>

#include "skin/Handler.h"
#include "skin/SkinObject.h"
#include "win32/geometry.h"

// Makes the handler of a window or panel name, or null when the name has none.
using ZmlHandlerFactory = std::function<IHandler*(const std::u16string& name)>;
// Installs the factory (an empty one: no handler for any name, the default).
void SetZmlHandlerFactory(ZmlHandlerFactory factory);
IHandler* CreateZmlHandler(const std::u16string& name);

// The handler that shows device panels in the main window's frame ("FrameContent").
class IDevicePanelHost {
 public:
  virtual void ShowInitialDevicePanel(IxSkinObject* parent, const RECT& frame) = 0;

 protected:
  ~IDevicePanelHost() = default;
};

// The handler that fills the profile list ("PanelProfileListContent").
class IProfileListHost {
 public:
  virtual void FillProfileList(IxSkinObject* parent, const RECT& area) = 0;

 protected:
  ~IProfileListHost() = default;
};

// Where the markup machinery reports what it skipped or refused (an empty sink: standard error, one
// line each, the default).
using ZmlLogSink = std::function<void(const std::u16string& line)>;
void SetZmlLogSink(ZmlLogSink sink);
void ZmlLog(const std::u16string& line);
