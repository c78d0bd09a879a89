#include "keys.h"

#include <X11/keysym.h>

namespace wx11 {

namespace {

struct KeyRow {
  KeySym sym;
  UINT key;
};

// Keys by what the layout produces: the keypad, whose keys change with Num Lock.
constexpr KeyRow kKeypad[] = {
    {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Separator, VK_DECIMAL}, {XK_KP_Add, VK_ADD},
    {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Divide, VK_DIVIDE},
    {XK_KP_Enter, VK_RETURN},    {XK_KP_Home, VK_HOME},         {XK_KP_End, VK_END},
    {XK_KP_Left, VK_LEFT},       {XK_KP_Right, VK_RIGHT},       {XK_KP_Up, VK_UP},
    {XK_KP_Down, VK_DOWN},       {XK_KP_Prior, VK_PRIOR},       {XK_KP_Next, VK_NEXT},
    {XK_KP_Insert, VK_INSERT},   {XK_KP_Delete, VK_DELETE},     {XK_KP_Begin, VK_CLEAR},
    {XK_KP_Space, VK_SPACE},     {XK_KP_Tab, VK_TAB},           {XK_KP_Equal, VK_OEM_PLUS},
};

// Keys by where they are: named keys and the punctuation of the US positions.
constexpr KeyRow kKeys[] = {
    {XK_Return, VK_RETURN},      {XK_Escape, VK_ESCAPE},       {XK_BackSpace, VK_BACK},
    {XK_Tab, VK_TAB},            {XK_ISO_Left_Tab, VK_TAB},    {XK_Left, VK_LEFT},
    {XK_Right, VK_RIGHT},        {XK_Up, VK_UP},               {XK_Down, VK_DOWN},
    {XK_Home, VK_HOME},          {XK_End, VK_END},             {XK_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},          {XK_Insert, VK_INSERT},       {XK_Delete, VK_DELETE},
    {XK_space, VK_SPACE},        {XK_Shift_L, VK_SHIFT},       {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},  {XK_Control_R, VK_CONTROL},   {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},         {XK_Meta_L, VK_MENU},         {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU}, {XK_Super_L, VK_LWIN},     {XK_Super_R, VK_RWIN},
    {XK_Menu, VK_APPS},          {XK_Caps_Lock, VK_CAPITAL},   {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL}, {XK_Pause, VK_PAUSE},         {XK_Print, VK_SNAPSHOT},
    {XK_Clear, VK_CLEAR},        {XK_minus, VK_OEM_MINUS},     {XK_equal, VK_OEM_PLUS},
    {XK_plus, VK_OEM_PLUS},      {XK_comma, VK_OEM_COMMA},     {XK_period, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2},        {XK_semicolon, VK_OEM_1},     {XK_apostrophe, VK_OEM_7},
    {XK_grave, VK_OEM_3},        {XK_bracketleft, VK_OEM_4},   {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6}, {XK_less, VK_OEM_102},        {XK_numbersign, VK_OEM_2},
};

UINT Find(const KeyRow* rows, size_t count, KeySym sym) {
  for (size_t i = 0; i < count; ++i)
    if (rows[i].sym == sym) return rows[i].key;
  return 0;
}

}  // namespace

UINT VirtualKey(KeySym base, KeySym produced) {
  if (produced >= XK_KP_0 && produced <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (produced - XK_KP_0));
  if (const UINT keypad = Find(kKeypad, sizeof kKeypad / sizeof *kKeypad, produced)) return keypad;
  if (base >= XK_a && base <= XK_z) return static_cast<UINT>('A' + (base - XK_a));
  if (base >= XK_A && base <= XK_Z) return static_cast<UINT>(base);
  if (base >= XK_0 && base <= XK_9) return static_cast<UINT>(base);
  if (base >= XK_F1 && base <= XK_F24) return static_cast<UINT>(VK_F1 + (base - XK_F1));
  return Find(kKeys, sizeof kKeys / sizeof *kKeys, base);
}

}  // namespace wx11
