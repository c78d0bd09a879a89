#pragma once
// The user's gestures on the skinned windows, for whoever must bind what a gesture does to what it began
// on (the device access binds a gesture's writes to the devices its controls showed then). A gesture
// begins with a press of the left button on a control of a window and ends with the release, or when the
// window loses the input or goes; a new press begins a new one. What the window passes of a gesture to
// its controls (the press, each move, the release, the repeats a held control posts itself, the end a
// lost input makes) is passed inside a GestureInput scope, and so is what a held control reports to its
// handler whatever made it report (a slider whose drag ends when the program moves the panel away from
// under the pointer). A window is named by its root layer. The window's thread only.

class CLayerWnd;

namespace skin {

class IGestureObserver {
 public:
  virtual void OnGestureBegin() = 0;
  virtual void OnGestureEnd() = 0;
  // The window begins (entering) or ends passing a piece of the gesture to its controls.
  virtual void OnGestureInput(bool entering) = 0;

 protected:
  ~IGestureObserver() = default;
};

// The one observer (null: none).
void SetGestureObserver(IGestureObserver* observer);

// The window's part. Ending a gesture the window does not hold does nothing.
void BeginGesture(const CLayerWnd* window);
void EndGesture(const CLayerWnd* window);

// While it exists, the window passes its held gesture's input; nothing when it holds none (or for a
// layer without a window).
class GestureInput {
 public:
  explicit GestureInput(const CLayerWnd* window);
  ~GestureInput();
  GestureInput(const GestureInput&) = delete;
  GestureInput& operator=(const GestureInput&) = delete;

 private:
  IGestureObserver* m_Observer;
};

}  // namespace skin
