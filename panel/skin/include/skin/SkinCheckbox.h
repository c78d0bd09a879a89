#pragma once
// The check box (a button whose left click toggles its selected state; unchecked it shows the
// button's normal images, checked the power images) and the radio button (a check box with a group
// name: a click selects it and clears the other radio buttons of its group in the nearest enclosing
// panel or dialog that has a handler). Both report clicks like a button. Neither changes state while
// disabled, also when it was disabled between the press and the release.

#include <string>
#include <vector>

#include "skin/SkinButton.h"

class IxSkinCheckbox {
 public:
  virtual void SetUncheckNormalSkin(std::u16string path) = 0;
  virtual void SetUncheckDownSkin(std::u16string path) = 0;
  virtual void SetUncheckOverSkin(std::u16string path) = 0;
  virtual void SetUncheckDisableSkin(std::u16string path) = 0;
  virtual void SetCheckNormalSkin(std::u16string path) = 0;
  virtual void SetCheckDownSkin(std::u16string path) = 0;
  virtual void SetCheckOverSkin(std::u16string path) = 0;
  virtual void SetCheckDisableSkin(std::u16string path) = 0;

 protected:
  ~IxSkinCheckbox() = default;
};

class CxSkinCheckbox : public CxSkinButton, public IxSkinCheckbox {
  DECLARE_DYNAMIC(CxSkinCheckbox)
 public:
  CxSkinCheckbox() = default;
  ~CxSkinCheckbox() override = default;

  void OnLButtonUp(UINT flags, POINT point) override;

  void SetUncheckNormalSkin(std::u16string path) override { SetNormalSkin(std::move(path)); }
  void SetUncheckDownSkin(std::u16string path) override { SetDownSkin(std::move(path)); }
  void SetUncheckOverSkin(std::u16string path) override { SetOverSkin(std::move(path)); }
  void SetUncheckDisableSkin(std::u16string path) override { SetDisableSkin(std::move(path)); }
  void SetCheckNormalSkin(std::u16string path) override { SetPowerNormalSkin(std::move(path)); }
  void SetCheckDownSkin(std::u16string path) override;
  void SetCheckOverSkin(std::u16string path) override { SetPowerOverSkin(std::move(path)); }
  void SetCheckDisableSkin(std::u16string path) override;

 protected:
  bool PressedBy(UINT key) const override { return key == VK_SPACE; }
  // The box shows the state: the mark goes round the box at the left and its words (a switch, an
  // option), round the words on a face of their own, or, without words, along the control's edge;
  // never over the tick.
  void PaintFocus(Gdiplus::Graphics* graphics) override;
};

class IxSkinRadioButton {
 public:
  virtual void SetGroupName(const std::u16string& name) = 0;
  virtual std::u16string GetGroupName() = 0;

 protected:
  ~IxSkinRadioButton() = default;
};

class CxSkinRadioButton : public CxSkinCheckbox, public IxSkinRadioButton {
  DECLARE_DYNAMIC(CxSkinRadioButton)
 public:
  CxSkinRadioButton() = default;
  ~CxSkinRadioButton() override = default;

  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnLButtonDblClk(UINT flags, POINT point) override;

  void SetGroupName(const std::u16string& name) override { m_strGroupName = name; }
  std::u16string GetGroupName() override { return m_strGroupName; }

  // Selects this radio button and clears the others of its group: the radio buttons of that group
  // name in the nearest enclosing panel or dialog with a handler (the whole window when none has one),
  // panels inside it included.
  void CheckInGroup(BOOL redraw);
  // Clears every radio button of its group (the same group): none chosen, as a choice whose value
  // could not be read, or has no button, shows.
  void ClearGroup(BOOL redraw);

  // When set, a radio button already checked still takes presses and reports clicks.
  BOOL RepeatClick = FALSE;

 private:
  bool IgnoresPress();
  // The radio buttons of its group, itself included.
  std::vector<CxSkinRadioButton*> Group();
  std::u16string m_strGroupName;
};
