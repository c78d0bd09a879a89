/*
 * Fills and serves the information dialog, its detail window and its legal window with one handler
 * class, whose mode is set at construction. RefreshControls starts the work: the information
 * dialog gets version texts and then the logos of the supported features, the detail window gets
 * rows of three texts built from Information.info, and the legal window is only redrawn. OnClick
 * closes the window, opens another, follows a link or pages the rows. The shown flags in
 * InfoLogoTable are global and rewritten at each layout, while the module texts and the scroll
 * position belong to one handler.
 */
#include "windows/InfoHandler.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "panel/Format.h"
#include "skin/SkinPanel.h"
#include "win32/file.h"
#include "win32/system.h"

// Row positions matter: kLogoGroups refers to rows by index, LayoutLogos takes the logo size from
// row 0, and the logos are placed in table order. Moving or inserting a row means renumbering the
// groups.
std::array<InfoLogoRow, kInfoLogoCount> InfoLogoTable = {{
    {u"LogoDomira", u"", 0, 0},
    {u"LogoDomiraEM", u"EM", 0, 0},
    {u"LogoDomiraEQ", u"EQ", 0, 0},
    {u"LogoDomiraGVII", u"Gravelo", 0, 0},
    {u"LogoDomiraSVN", u"SVN", 0, 0},
    {u"LogoDomiraVSS", u"Virtual", 0, 0},
    {u"LogoKarivo", u"Karaoke", 0, 0},
    {u"LogoPitchShifting", u"PitchShifter", 0, 0},
    {u"LogoVocalFading", u"VocalFading", 0, 0},
    {u"LogoSingingEcho", u"SingingEcho", 0, 1},
    {u"LogoTovrel", u"", 0, 0},
    {u"LogoAudioSheenor", u"QuavAudioSheenor", 0, 0},
    {u"LogoDynamicBass", u"QuavDynamicBass", 0, 0},
    {u"LogoSmartVolume", u"QuavSmartVolume", 0, 0},
    {u"LogoVoiceClarity", u"QuavVoiceClarity", 0, 0},
    {u"LogoNerith", u"", 0, 1},
    {u"LogoNerithNR", u"NoiseReduction", 0, 1},
    {u"LogoNerithAEC", u"AEC", 0, 1},
    {u"LogoNerithBF", u"BeamForming", 0, 1},
    {u"LogoNerithENC", u"ENC", 0, 1},
    {u"LogoSurround", u"", 0, 0},
    {u"LogoSurroundHeadphone", u"QuavSurroundHeadPhone", 0, 0},
    {u"LogoSurroundSpeaker", u"QuavSurroundSpeakers", 0, 0},
    {u"LogoAmbiora", u"Ambiora", 0, 0},
    {u"LogoOrmix", u"EX", 0, 0},
    {u"LogoPro", u"ASIO", 0, 0},
    {u"LogoMorphel", u"Morphel", 0, 1},
}};

namespace {

constexpr const char16_t* kCaptureEndpoint = u"MicIn";
constexpr const char16_t* kAsioFeature = u"ASIO";
constexpr const char16_t* kLogoCanvas = u"LogoCanvas";
constexpr const char16_t* kLegalButton = u"BtnLegal";
constexpr const char16_t* kDetailList = u"PanelDetailList";
constexpr const char16_t* kArrowUp = u"ArrowUp";
constexpr const char16_t* kArrowDown = u"ArrowDown";
constexpr std::array<const char16_t*, 3> kRowTemplates = {u"item", u"itemVer", u"itemDate"};
constexpr int kMinRowHeight = 15;
// Counted in bytes, as GetProperty is told; the buffer holds half as many UTF-16 units.
constexpr std::size_t kVersionBytes = 512;
constexpr std::size_t kFileChunk = 4096;

// A group logo stands for its members when all of them are shown.
struct LogoGroup {
  // This and the members are row indices in InfoLogoTable.
  int logo;
  std::initializer_list<int> members;
};
const LogoGroup kLogoGroups[] = {
    {0, {1, 2, 3, 4, 5}}, {6, {7, 8, 9}}, {10, {11, 12, 13, 14}}, {15, {17, 18, 19}}, {20, {21, 22, 23}},
};
constexpr int kLogosPerLine = 5;
constexpr int kMaxLogoLines = 3;
constexpr int kLogoGap = 2;

// Web links only: the shell opens nothing else a skin's tag might name.
bool IsWebLink(const std::u16string& text) { return text.starts_with(u"http://") || text.starts_with(u"https://"); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// A cloned row's controls: "item#1", "itemVer#1", ...
std::u16string CloneName(const char16_t* templateName, std::size_t row) {
  std::u16string name;
  return FormatString(name, u"%s#%d", templateName, static_cast<int>(row));
}

}  // namespace

CInfoHandler::CInfoHandler(int mode) : m_nMode(mode) {
  m_Name = mode == kInfoDialog ? u"InfoHandler" : mode == kLegalWindow ? u"InfoLegalHandler" : u"InfoDetailHandler";
}

void CInfoHandler::InvalidatePanel() {
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

// Acts only when the window that owns the panel is a CDialog; without a panel, or with another
// kind of window, the call does nothing.
void CInfoHandler::EndDialog(int result) {
  CWnd* window = m_pPanel != nullptr ? m_pPanel->GetOwnerWnd() : nullptr;
  if (auto* dialog = dynamic_cast<CDialog*>(window)) dialog->EndDialog(result);
}

void CInfoHandler::Cancel() { EndDialog(IDCANCEL); }
void CInfoHandler::Ok() { EndDialog(IDOK); }

void CInfoHandler::ShowDetailWindow() { RunDialog(u"DialogInfo_DetailWindow"); }

void CInfoHandler::ShowLegalWindow() {
  CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return;
  CUIDialog dialog(CPanorelApp::kDialogTemplate, m_pPanel != nullptr ? m_pPanel->GetOwnerWnd() : nullptr);
  dialog.m_strMarkupPath = app->GetSkinFolder() + u"DialogInfo_Legal.zml";
  dialog.SetName(u"DialogInfo_Legal");  // its markup's root has no name: no factory handler
  // In this mode RefreshControls leaves the controls alone and just redraws. The path, the name
  // and the event sink are all set before RunDialog starts the dialog.
  auto* handler = new CInfoHandler(kLegalWindow);  // the dialog releases it
  handler->SetPanel(static_cast<CLayerDialog*>(&dialog));
  dialog.m_pEventSink = handler;
  RunDialog(dialog);
}

void CInfoHandler::RefreshControls() {
  if (m_nMode == kInfoDialog) RefreshInformation();
  else if (m_nMode == kDetailWindow) RefreshDetails();
  InvalidatePanel();
}

// ---- the information dialog ------------------------------------------------------------------------

void CInfoHandler::RefreshInformation() {
  IDriverInstance* driver = GetDriver();
  for (const InfoVersionField& field : InfoVersionFields) {
    std::u16string text;
    if (field.source == InfoVersionSource::Property) {
      // A nonzero result from GetProperty leaves the text empty, and the control is then cleared.
      // The search for the zero stops at the end of the buffer, so a text that fills all 256 units
      // is taken whole without reading past it.
      std::array<char16_t, kVersionBytes / sizeof(char16_t)> buffer{};
      void* pointer = buffer.data();
      if (driver->GetProperty(field.text, &pointer, kPropertyText, static_cast<std::int32_t>(kVersionBytes), nullptr, 0,
                              0, 1, 0) == 0)
        text.assign(buffer.data(), std::find(buffer.begin(), buffer.end(), u'\0'));
    } else if (field.source == InfoVersionSource::DirectX) {
      if (CDriverInstance* access = GetDriverInstance()) text = access->GetDirectXVersion();
    } else {
      text = field.text;
    }
    if (CxSkinCtrl* control = FindControl(field.control)) control->SetText(text);
  }
  if (driver->IsAsioSupported() == 0)
    if (CxSkinCtrl* legal = FindControl(kLegalButton)) legal->SetVisible(FALSE, FALSE);
  LayoutLogos();
}

// Sets the shown logos in lines of up to five against the bottom edge of the canvas. The first
// row's control gives the size used for every logo, even when that logo itself is not shown.
void CInfoHandler::LayoutLogos() {
  RECT canvas{}, logo{};
  if (CxSkinCtrl* control = FindControl(kLogoCanvas)) control->GetRect(&canvas);
  if (CxSkinCtrl* control = FindControl(InfoLogoTable[0].control)) control->GetRect(&logo);
  const int width = Width(canvas), height = Height(canvas), w = Width(logo), h = Height(logo);

  IDriverInstance* driver = GetDriver();
  // Playback features are asked of the primary speaker, or of the default render device when that
  // name is empty.
  std::u16string playback = driver->GetPrimarySpeakerName();
  if (playback.empty()) playback = driver->GetDefaultRenderName();
  // The flags describe the device of this opening only.
  for (InfoLogoRow& row : InfoLogoTable) {
    // The key is the endpoint name followed by the feature, so a row with capture set and the
    // feature AEC is asked as MicInAEC. ASIO belongs to no endpoint and has its own call.
    const std::u16string feature = row.feature;
    row.shown = feature == kAsioFeature ? (driver->IsAsioSupported() != 0 ? 1 : 0)
                                        : (driver->IsFeatureSupported((row.capture ? kCaptureEndpoint : playback) + feature) != 0 ? 1 : 0);
  }
  // Merging comes before the count, so a complete group takes a single place: with rows 11 to 14
  // all shown, only row 10 remains. If one of them is not shown, the others keep their own logos
  // and row 10 keeps the answer from the loop above.
  for (const LogoGroup& group : kLogoGroups) {
    if (!std::all_of(group.members.begin(), group.members.end(), [](int m) { return InfoLogoTable[m].shown != 0; }))
      continue;
    InfoLogoTable[group.logo].shown = 1;
    for (int member : group.members) InfoLogoTable[member].shown = 0;
  }

  const int shown = static_cast<int>(std::count_if(InfoLogoTable.begin(), InfoLogoTable.end(), [](const InfoLogoRow& r) { return r.shown != 0; }));
  if (shown == 0) return;
  const int pitch = w + kLogoGap;
  // Rounds up: 7 logos give (7 + 4) / 5 = 2 lines, and 16 or more still give 3.
  const int lines = std::min((shown + kLogosPerLine - 1) / kLogosPerLine, kMaxLogoLines);
  const std::int64_t lineWidth = std::int64_t{pitch} * std::min(shown, kLogosPerLine);
  // On a canvas 250 wide with logos 40 wide, 7 logos make a full line of 5 * 42 = 210, so left is
  // 20. A short last line starts at this same edge and is not centred by itself.
  const int left = static_cast<int>((width - lineWidth) / 2);
  int placed = 0;
  for (const InfoLogoRow& row : InfoLogoTable) {
    if (row.shown == 0) continue;
    if (placed == kLogosPerLine * kMaxLogoLines) break;
    CxSkinCtrl* control = FindControl(row.control);
    // A logo without a control takes no place, so the next one moves up, though the line count
    // above still includes it.
    if (control == nullptr) continue;
    const int line = placed / kLogosPerLine;
    control->MoveTo(left + pitch * (placed % kLogosPerLine), height - (lines - line) * h);
    control->SetVisible(TRUE, FALSE);
    ++placed;
  }
}

// ---- the detail window -----------------------------------------------------------------------------

void CInfoHandler::ReadInformationFile() {
  // Cleared first, so that a file that cannot be opened leaves no modules from an earlier reading.
  m_Modules.clear();
  const CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return;
  std::u16string path;
  FormatString(path, u"%s\\Information.info", app->GetProgramFolder());
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  ModuleLineReader reader(&m_Modules);
  std::array<char, kFileChunk> chunk{};
  DWORD read = 0;
  // A chunk may end inside a line, as the reader keeps the unfinished part for the next call. Feed
  // returns false once a line reaches 255 bytes without a newline, and the rest of the file is
  // left unread.
  while (ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) && read > 0)
    if (!reader.Feed(std::string_view(chunk.data(), read))) break;
  // Hands over a last line that ends without a newline; its module would be lost otherwise.
  reader.Finish();
  CloseHandle(file);
}

// Numbers start at 1, so the templates stay. The search for each template ends at the first number
// not found, which means clones must be numbered without gaps.
void CInfoHandler::RemoveClonedRows() {
  for (const char16_t* name : kRowTemplates)
    for (std::size_t row = 1;; ++row) {
      CxSkinCtrl* clone = FindControl(CloneName(name, row));
      if (clone == nullptr) break;
      delete clone;  // leaves its parent
    }
}

void CInfoHandler::RefreshDetails() {
  // A second Refresh shows the file once: the earlier rows go first.
  RemoveClonedRows();
  ReadInformationFile();
  std::array<CxSkinCtrl*, kRowTemplates.size()> templates{};
  for (std::size_t i = 0; i < templates.size(); ++i) templates[i] = FindControl(kRowTemplates[i]);
  // A row needs all three columns: if one template is absent, the others are hidden and the arrows
  // disabled.
  if (std::any_of(templates.begin(), templates.end(), [](CxSkinCtrl* c) { return c == nullptr; })) {
    for (CxSkinCtrl* control : templates)
      if (control != nullptr) control->SetVisible(FALSE, FALSE);
    for (const char16_t* arrow : {kArrowUp, kArrowDown})
      if (CxSkinCtrl* control = FindControl(arrow)) control->Enable(FALSE, FALSE);
    return;
  }
  // The reader adds three strings per module, with empty ones for an absent version or date, so
  // the texts of row 2 are those at 6, 7 and 8.
  const std::size_t rows = m_Modules.size() / templates.size();
  int rowHeight = kMinRowHeight;
  for (CxSkinCtrl* control : templates) {
    RECT client{};
    control->GetClientRect(&client);
    rowHeight = std::max(rowHeight, Height(client));
  }
  for (std::size_t row = 0; row < rows; ++row)
    for (std::size_t column = 0; column < templates.size(); ++column) {
      const std::u16string& text = m_Modules[row * templates.size() + column];
      // The first module is written into the templates themselves; without modules they keep the
      // text they have.
      if (row == 0) {
        templates[column]->SetText(text);
        continue;
      }
      CxSkinCtrl* clone = templates[column]->Clone();  // made beside its template
      if (clone == nullptr) continue;
      RECT rect{};
      // Measured from the template and not from the previous clone: with a row height of 15, row 3
      // lies 3 * 16 = 48 below it. The cap keeps the offset within int.
      templates[column]->GetRect(&rect);
      ::OffsetRect(&rect, 0, static_cast<int>(std::min<std::size_t>(row * (rowHeight + 1), INT32_MAX / 2)));
      clone->SetRect(&rect, FALSE);
      clone->SetName(CloneName(kRowTemplates[column], row));
      clone->SetText(text);
    }
  if (auto* list = FindControlAs<IxSkinPanel>(kDetailList)) {
    // The list scrolls by what its rows take beyond the height it shows, which the skin makes as tall
    // as the window has room for.
    RECT shown{};
    FindControl(kDetailList)->GetClientRect(&shown);
    // Ten rows of 16 in a list 100 high give a scroll size of 60; three rows give -52, meaning
    // that everything fits.
    const std::int64_t size = std::int64_t{rowHeight + 1} * static_cast<std::int64_t>(rows) - Height(shown);
    const int scrollSize = static_cast<int>(std::clamp<std::int64_t>(size, INT32_MIN, INT32_MAX));
    list->SetScrollSize(scrollSize, TRUE);
    // Goes back to where paging last stopped, or to the new end if the list got shorter: 80
    // becomes 60 when the size is 60. The inner max keeps the upper bound from falling below 0,
    // which std::clamp requires.
    list->ScrollTo(std::clamp(m_nDetailScrollPos, 0, std::max(scrollSize, 0)), TRUE, TRUE);
    UpdateControlEnabled(kArrowUp, FALSE);
    UpdateControlEnabled(kArrowDown, FALSE);
  }
}

// The up arrow is off at position 0, the down arrow from the scroll size onwards. When all rows
// fit, the size is zero or negative, so position 0 turns both off.
BOOL CInfoHandler::IsControlEnabled(const std::u16string& name) {
  auto* list = FindControlAs<IxSkinPanel>(kDetailList);
  if (list == nullptr) return TRUE;
  if (name == kArrowUp) return list->GetScrollPos(TRUE) != 0 ? TRUE : FALSE;
  if (name == kArrowDown) return list->GetScrollPos(TRUE) < list->GetScrollSize(TRUE) ? TRUE : FALSE;
  return TRUE;
}

void CInfoHandler::PageDetails(bool forward) {
  auto* list = FindControlAs<IxSkinPanel>(kDetailList);
  if (list == nullptr) return;
  if (forward) list->PageForward(TRUE);
  else list->PageBack(TRUE);
  // Kept for RefreshDetails, which rebuilds the rows and then scrolls back to this position.
  m_nDetailScrollPos = list->GetScrollPos(TRUE);
  // Either arrow can change with one page: leaving the top enables the up arrow, and reaching the
  // end disables the down arrow.
  UpdateControlEnabled(forward ? kArrowDown : kArrowUp, TRUE);
  UpdateControlEnabled(forward ? kArrowUp : kArrowDown, TRUE);
}

// Returns TRUE for every name, known or not. The Exit buttons end the dialog with IDCANCEL, the
// Close buttons with IDOK.
BOOL CInfoHandler::OnClick(const std::u16string& name) {
  if (name == u"BtnUrl") {
    if (CxSkinCtrl* link = FindControl(name)) {
      const std::u16string target = link->GetTag();
      if (IsWebLink(target)) ShellExecuteW(nullptr, u"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
  } else if (name == u"BtnExit" || name == u"DetailWindowExit") {
    Cancel();
  } else if (name == u"BtnClose" || name == u"DetailWindowClose") {
    Ok();
  } else if (name == u"BtnDetail") {
    ShowDetailWindow();
  } else if (name == kLegalButton) {
    ShowLegalWindow();
  } else if (name == kArrowDown || name == kArrowUp) {
    PageDetails(name == kArrowDown);
  }
  return TRUE;
}
