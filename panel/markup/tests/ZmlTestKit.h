/*
 * Lets a test run markup through the real machinery and then check, as plain strings, what was
 * logged and which setters were called. Texts, LogCatcher and Handlers install themselves through
 * global setter functions when constructed and put null there when destroyed, so a test keeps them
 * alive while markup is being processed and has at most one of each at a time. The recording
 * controls are templates layered over the real control classes: an override first adds its line to
 * a vector the test supplies, then passes the same arguments to the real setter. Controls given
 * the same vector also show the order of calls across controls.
 */
#pragma once
// What the markup tests share: a text source with a small language map and the skin folder
// "C:\Skin\", markup files written there, a log catcher, a handler factory that hands out recording
// handlers, and recording controls (real controls whose setters also write a line to a log).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "markup/ZmlServices.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinShape.h"
#include "skin/SkinStatic.h"
#include "uitest/RecordingHandler.h"
#include "win32/file.h"
#include "win32/system.h"
#include "win32/text.h"

namespace zmltest {

// The trailing backslash matters, because file names are appended directly. Texts reports this
// same folder as the skin folder, so it matches where WriteSkinFile puts its files.
constexpr const char16_t* kSkin = u"C:\\Skin\\";

class Texts : public ITextSource {
 public:
  // The map is already filled here, since members are initialised before the constructor body
  // runs.
  Texts() { SetTextSource(this); }
  // Sets null and does not restore an earlier source, so with two overlapping objects the first
  // one destroyed leaves the other unregistered.
  ~Texts() { SetTextSource(nullptr); }
  // The registered pointer is this object's own address, which a copy would not share, while the
  // copy's destructor would still clear the registration.
  Texts(const Texts&) = delete;
  Texts& operator=(const Texts&) = delete;
  std::u16string LanguageText(const std::u16string& key) const override {
    const auto it = map.find(key);
    // An unknown key gives an empty string, not the key itself.
    return it != map.end() ? it->second : u"";
  }
  std::u16string SkinFolder() const override { return kSkin; }
  // Public so that a test can add or change entries after construction; lookups read it at the
  // time of the call.
  std::map<std::u16string, std::u16string> map{{u"ml_Play", u"Play"}, {u"ml_PlayTip", u"Plays a test sound"}};
};

// Writes a file below the skin folder (folders made as needed).
inline void WriteSkinFile(const std::u16string& name, const std::string& text) {
  // The name is relative and may hold subfolders: "Main\a.xml" becomes "C:\Skin\Main\a.xml", and
  // the folder below is then "C:\Skin\Main\".
  const std::u16string path = kSkin + name;
  const std::u16string folder = path.substr(0, path.find_last_of(u'\\') + 1);
  // The folder must keep its final backslash, as this function takes whatever follows the last one
  // for a file name and does not create it. Its result is not checked; the assertion covers the
  // write.
  MakeSureDirectoryPathExists(WideToAnsi(folder.c_str()).get());
  // A failed ASSERT returns from this function alone, so the calling test continues unless it
  // checks for a fatal failure itself. ASSERT also requires the function to return void.
  ASSERT_TRUE(wfile::WriteFileAtomically(path.c_str(), text.data(), text.size())) << wtext::ToUtf8(path);
}

// Catches what the markup machinery logs.
class LogCatcher {
 public:
  LogCatcher() {
    // The sink captures this object's address, so the catcher must stay where it was constructed
    // until its destructor removes the sink.
    SetZmlLogSink([this](const std::u16string& line) { lines.push_back(wtext::ToUtf8(line)); });
  }
  ~LogCatcher() { SetZmlLogSink(nullptr); }
  // A case-sensitive substring search within single lines; text spread over two lines is not
  // found. With nothing logged the answer is false, even for an empty part.
  bool Has(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// Hands out a recording handler for every name in `names` (all names when empty) and keeps them.
class Handlers {
 public:
  explicit Handlers(std::vector<std::u16string> names = {}) : names_(std::move(names)) {
    SetZmlHandlerFactory([this](const std::u16string& name) -> IHandler* {
      // With names {"A"}, a request for "A" gets a handler and one for "B" gets null, which lets a
      // test play out an unregistered handler.
      if (!names_.empty() && std::find(names_.begin(), names_.end(), name) == names_.end()) return nullptr;
      // The handler receives the address of the released list, so this object must outlive the
      // controls that own its handlers.
      auto* handler = new RecordingHandler(name, &released);
      made.push_back(handler);
      return handler;
    });
  }
  ~Handlers() { SetZmlHandlerFactory(nullptr); }
  Handlers(const Handlers&) = delete;
  Handlers& operator=(const Handlers&) = delete;

  // Entries stay here after their handler is released, so a pointer may be used only while its
  // control still holds the handler.
  std::vector<RecordingHandler*> made;  // owned by the controls they serve
  std::vector<std::string> released;    // the names of released handlers

 private:
  std::vector<std::u16string> names_;
};

inline std::string Narrow(const std::u16string& text) { return wtext::ToUtf8(text); }

// %g keeps six significant digits and drops trailing zeros: 1.0 is logged as "1", 0.5 as "0.5" and
// 1234567 as "1.23457e+06". Expected lines in tests must be written that way.
inline std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A control of kind Base whose setters write "Setter value" to the log, then do their work.
template <class Base>
class RecordingControl : public Base {
 public:
  // The log is not owned, must not be null and must outlive the control. Setters called from
  // Base's own constructor are not recorded, because virtual calls do not reach these overrides
  // until Base is complete.
  explicit RecordingControl(std::vector<std::string>* log) : log_(log) {}
  // The line is written before the real setter runs, so if that setter calls another recorded one,
  // the outer call comes first in the log. The override keyword makes the build fail if the real
  // control's signature changes.
  void SetName(const std::u16string& v) override { Note("SetName " + Narrow(v)); Base::SetName(v); }
  void SetLeft(int v) override { Note("SetLeft " + std::to_string(v)); Base::SetLeft(v); }
  void SetTop(int v) override { Note("SetTop " + std::to_string(v)); Base::SetTop(v); }
  void SetWidth(int v) override { Note("SetWidth " + std::to_string(v)); Base::SetWidth(v); }
  void SetHeight(int v) override { Note("SetHeight " + std::to_string(v)); Base::SetHeight(v); }
  void SetText(const std::u16string& v) override { Note("SetText " + Narrow(v)); Base::SetText(v); }
  void SetTag(const std::u16string& v) override { Note("SetTag " + Narrow(v)); Base::SetTag(v); }
  void SetTooltip(const std::u16string& v) override { Note("SetTooltip " + Narrow(v)); Base::SetTooltip(v); }
  void SetBackground(Gdiplus::ARGB v) override { Note("SetBackground " + Hex(v)); Base::SetBackground(v); }
  void SetForeground(Gdiplus::ARGB v) override { Note("SetForeground " + Hex(v)); Base::SetForeground(v); }
  void SetFontSize(UINT v) override { Note("SetFontSize " + std::to_string(v)); Base::SetFontSize(v); }
  void SetFontStyle(int v) override { Note("SetFontStyle " + std::to_string(v)); Base::SetFontStyle(v); }
  void SetFontFamily(const std::u16string& v) override { Note("SetFontFamily " + Narrow(v)); Base::SetFontFamily(v); }
  void SetTransparency(int v) override { Note("SetTransparency " + std::to_string(v)); Base::SetTransparency(v); }
  void SetTextHAlign(int v) override { Note("SetTextHAlign " + std::to_string(v)); Base::SetTextHAlign(v); }
  void SetTextVAlign(int v) override { Note("SetTextVAlign " + std::to_string(v)); Base::SetTextVAlign(v); }
  void SetScaleX(double v) override { Note("SetScaleX " + Number(v)); Base::SetScaleX(v); }
  void SetScaleY(double v) override { Note("SetScaleY " + Number(v)); Base::SetScaleY(v); }
  void SetRotateAngle(double v, BOOL redraw) override {
    // BOOL is an int, so flags appear as numbers: an angle of 45 with redraw TRUE gives
    // "SetRotateAngle 45 1".
    Note("SetRotateAngle " + Number(v) + " " + std::to_string(redraw)); Base::SetRotateAngle(v, redraw);
  }
  void SetCursor(UINT id, BOOL system) override {
    Note("SetCursor " + std::to_string(id) + " " + std::to_string(system)); Base::SetCursor(id, system);
  }
  void SetFreeze(BOOL v) override { Note("SetFreeze " + std::to_string(v)); Base::SetFreeze(v); }

 protected:
  void Note(const std::string& line) { log_->push_back(line); }
  // Eight upper-case digits with leading zeros, alpha first for a colour: 0x80FF0000 gives
  // "80FF0000" and 0x10 gives "00000010".
  static std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
  }

 private:
  std::vector<std::string>* log_;
};

template <class Base>
class RecordingButton : public RecordingControl<Base> {
 public:
  using RecordingControl<Base>::RecordingControl;
  // Note needs this-> because it sits in a base class that depends on the template parameter. Base
  // is the real control, so the call goes straight to its implementation.
  void SetNormalSkin(std::u16string p) override { this->Note("SetNormalSkin " + Narrow(p)); Base::SetNormalSkin(p); }
  void SetOverSkin(std::u16string p) override { this->Note("SetOverSkin " + Narrow(p)); Base::SetOverSkin(p); }
  void SetDownSkin(std::u16string p) override { this->Note("SetDownSkin " + Narrow(p)); Base::SetDownSkin(p); }
  void SetDisableSkin(std::u16string p) override { this->Note("SetDisableSkin " + Narrow(p)); Base::SetDisableSkin(p); }
  void SetContentSkin(std::u16string p) override { this->Note("SetContentSkin " + Narrow(p)); Base::SetContentSkin(p); }
  void SetPowerSkin(std::u16string a, std::u16string b, std::u16string c, std::u16string d) override {
    // The bars keep the four positions apart even when some are empty: "a", "", "", "d" is logged
    // as "a|||d".
    this->Note("SetPowerSkin " + Narrow(a) + "|" + Narrow(b) + "|" + Narrow(c) + "|" + Narrow(d));
    Base::SetPowerSkin(a, b, c, d);
  }
  void SetCheckedTooltip(const std::u16string& t) override {
    this->Note("SetCheckedTooltip " + Narrow(t)); Base::SetCheckedTooltip(t);
  }
};

template <class Base>
class RecordingCheckbox : public RecordingButton<Base> {
 public:
  using RecordingButton<Base>::RecordingButton;
  void SetUncheckNormalSkin(std::u16string p) override { this->Note("SetUncheckNormalSkin " + Narrow(p)); Base::SetUncheckNormalSkin(p); }
  void SetUncheckOverSkin(std::u16string p) override { this->Note("SetUncheckOverSkin " + Narrow(p)); Base::SetUncheckOverSkin(p); }
  void SetCheckNormalSkin(std::u16string p) override { this->Note("SetCheckNormalSkin " + Narrow(p)); Base::SetCheckNormalSkin(p); }
  void SetCheckOverSkin(std::u16string p) override { this->Note("SetCheckOverSkin " + Narrow(p)); Base::SetCheckOverSkin(p); }
};

// Base is fixed here, so Note is found without this->, unlike in the templates above.
class RecordingRadio : public RecordingCheckbox<CxSkinRadioButton> {
 public:
  using RecordingCheckbox::RecordingCheckbox;
  void SetGroupName(const std::u16string& g) override { Note("SetGroupName " + Narrow(g)); CxSkinRadioButton::SetGroupName(g); }
};

class RecordingStatic : public RecordingControl<CxSkinStatic> {
 public:
  using RecordingControl::RecordingControl;
  // The real result is passed back so that the caller behaves as with an unrecorded control. A
  // logged line therefore proves the call, not its success.
  BOOL SetContentImage(std::u16string p) override { Note("SetContentImage " + Narrow(p)); return CxSkinStatic::SetContentImage(p); }
  BOOL SetTextWrapping(int f) override { Note("SetTextWrapping " + std::to_string(f)); return CxSkinStatic::SetTextWrapping(f); }
  void SetBorderLine(const std::u16string& s) override { Note("SetBorderLine " + Narrow(s)); CxSkinStatic::SetBorderLine(s); }
  void SetBorderLineColor(Gdiplus::ARGB c) override { Note("SetBorderLineColor " + Hex(c)); CxSkinStatic::SetBorderLineColor(c); }
};

class RecordingShape : public RecordingControl<CxSkinShape> {
 public:
  using RecordingControl::RecordingControl;
  void SetShapeType(int t) override { Note("SetShapeType " + std::to_string(t)); CxSkinShape::SetShapeType(t); }
  void SetFillType(int t) override { Note("SetFillType " + std::to_string(t)); CxSkinShape::SetFillType(t); }
  void SetSolidColor(Gdiplus::ARGB c) override { Note("SetSolidColor " + Hex(c)); CxSkinShape::SetSolidColor(c); }
  void SetGradientStartPoint(double x, double y) override {
    Note("SetGradientStartPoint " + Number(x) + " " + Number(y)); CxSkinShape::SetGradientStartPoint(x, y);
  }
  void SetGradientEndPoint(double x, double y) override {
    Note("SetGradientEndPoint " + Number(x) + " " + Number(y)); CxSkinShape::SetGradientEndPoint(x, y);
  }
  BOOL AddGradientStop(double o, Gdiplus::ARGB c) override {
    // One line for each stop, in the order added: offset 0.5 with opaque red gives
    // "AddGradientStop 0.5 FFFF0000".
    Note("AddGradientStop " + Number(o) + " " + Hex(c));
    return CxSkinShape::AddGradientStop(o, c);
  }
};

class RecordingPanel : public RecordingControl<CxSkinPanel> {
 public:
  using RecordingControl::RecordingControl;
  // Logs the name alone, as a pointer value would differ between runs; a null bitmap gives the
  // same line as a real one.
  BOOL SetBackgroundBitmap(Gdiplus::Bitmap* b) override { Note("SetBackgroundBitmap"); return CxSkinPanel::SetBackgroundBitmap(b); }
  void SetScrollSize(int s, BOOL v) override { Note("SetScrollSize " + std::to_string(s) + " " + std::to_string(v)); CxSkinPanel::SetScrollSize(s, v); }
  void SetPageSize(int s, BOOL v) override { Note("SetPageSize " + std::to_string(s) + " " + std::to_string(v)); CxSkinPanel::SetPageSize(s, v); }
  void SetAnimateStyle(int s) override { Note("SetAnimateStyle " + std::to_string(s)); CxSkinPanel::SetAnimateStyle(s); }
};

}  // namespace zmltest
