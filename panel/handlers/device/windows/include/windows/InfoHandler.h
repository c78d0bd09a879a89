#pragma once
// The information dialog "DialogInfo" (mode 1), its detail window "DialogInfo_DetailWindow" (mode 0)
// and its legal window "DialogInfo_Legal" (mode 2), one handler class for all three. The dialog shows the codec, driver, firmware, DirectX and
// control-panel versions and a row of effect logos for the features the device offers; its buttons
// open the detail window, the legal window and web links. The factory knows no handler for the legal
// window, and a markup dialog without one ends at once: the dialog that opens it brings its own. The detail
// window lists the program's modules with version and date from "Information.info" in the program
// folder.
//
// "Information.info" is ours: read line by line (at most 255 bytes a line; a longer line ends the
// reading after its first 255 bytes), a module line holding `<Module Name="...` with `Version="` and
// `ModifiedDate="` after the name. Every module adds exactly three strings (name, version, date, ""
// for a missing field), so a module without one keeps the rest in their columns.
//
// User-interface thread, inside the dialogs' modal loops.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "framework/BaseHandler.h"

class IInfoHandler {
 public:
  // The detail window, modal over the window that holds the handler's panel.
  virtual void ShowDetailWindow() = 0;
  // Ends the dialog that holds the panel with IDCANCEL, or with IDOK.
  virtual void Cancel() = 0;
  virtual void Ok() = 0;

 protected:
  ~IInfoHandler() = default;
};

// The version texts of the information dialog: a device property, the DirectX text the device access
// keeps, or a fixed text.
enum class InfoVersionSource { Property, DirectX, Fixed };
struct InfoVersionField {
  const char16_t* control;
  InfoVersionSource source;
  const char16_t* text;  // the property key or the fixed text
};
inline constexpr std::array<InfoVersionField, 5> InfoVersionFields = {{
    {u"AudioCodec", InfoVersionSource::Property, u"GetAudioCodecName"},
    {u"DriverVer", InfoVersionSource::Property, u"GetDriverVer"},
    {u"FirmwareVer", InfoVersionSource::Property, u"GetFirmwareVer"},
    {u"DirectXVer", InfoVersionSource::DirectX, u"GetDirectXVer"},
    {u"CPLVer", InfoVersionSource::Fixed, u"1.0.0.0"},
}};

// One effect logo: its control, the feature appended to an endpoint name for the support test, whether
// it is shown, and whether the endpoint is "MicIn" (else the playback endpoint).
struct InfoLogoRow {
  const char16_t* control;
  const char16_t* feature;
  int shown;
  int capture;
};
inline constexpr int kInfoLogoCount = 27;
// Process-wide; every layout clears the shown flags first.
extern std::array<InfoLogoRow, kInfoLogoCount> InfoLogoTable;

// The module lines of "Information.info" as its bytes arrive, three strings appended per module.
class ModuleLineReader {
 public:
  explicit ModuleLineReader(std::vector<std::u16string>* modules);
  // False once a line too long has ended the reading (later bytes are ignored).
  bool Feed(std::string_view bytes);
  // The last line, when the file does not end with a line feed.
  void Finish();

 private:
  void Flush();

  std::vector<std::u16string>* modules_;
  std::string line_;
  bool ended_ = false;
};

// The modules of a whole file's bytes appended to `modules`.
void AppendInformationModules(std::string_view bytes, std::vector<std::u16string>* modules);

class CInfoHandler : public CBaseHandler, public IInfoHandler {
 public:
  static constexpr int kInfoDialog = 1;
  static constexpr int kDetailWindow = 0;
  static constexpr int kLegalWindow = 2;
  explicit CInfoHandler(int mode);

  // ---- IInfoHandler ------------------------------------------------------------------------------
  void ShowDetailWindow() override;
  void Cancel() override;
  void Ok() override;

  // ---- IHandler ----------------------------------------------------------------------------------
  // Mode 1: versions, "BtnLegal" hidden without ASIO, the logos. Mode 0: the module list. Mode 2:
  // nothing to fill.
  void RefreshControls() override;
  // The detail list's arrows follow its scroll position.
  BOOL IsControlEnabled(const std::u16string& name) override;
  BOOL OnClick(const std::u16string& name) override;

  // The legal window, modal like the detail window, with a handler of mode 2.
  virtual void ShowLegalWindow();

  const std::vector<std::u16string>& Modules() const { return m_Modules; }

 private:
  void RefreshInformation();
  void RefreshDetails();
  void LayoutLogos();
  // The file's modules, replacing the list; a file that cannot be opened gives none.
  void ReadInformationFile();
  // Deletes the rows a previous Refresh cloned from the templates.
  void RemoveClonedRows();
  void PageDetails(bool forward);
  void EndDialog(int result);
  void InvalidatePanel();

  int m_nDetailScrollPos = 0;
  int m_nMode;
  std::vector<std::u16string> m_Modules;
};
