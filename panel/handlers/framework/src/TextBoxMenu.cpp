// The text-box menu of the handler base. The skinned popup menu and edit box it works with are not in
// this tree yet: until they are, a context-menu request shows no menu and a menu choice runs no
// command.

#include "framework/BaseHandler.h"

BOOL CBaseHandler::OnContextMenu(const std::u16string&) { return FALSE; }

void CBaseHandler::OnSelect(const std::u16string&, int, const std::u16string&) { m_MenuTextBoxName.clear(); }

void CBaseHandler::UpdateTextBoxMenu(BOOL, BOOL) {}

void CBaseHandler::ReleaseTextBoxMenu() { m_MenuTextBoxName.clear(); }
