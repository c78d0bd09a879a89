// The script runner and its window verbs.

#include "uitest/Script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "uitest/Pump.h"
#include "win32/clipboard.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace uitest {

namespace {

struct NamedKey {
  const char* name;
  UINT key;
};
// Names are matched exactly and with case: "Esc" and "Escape" give the same key, "esc" gives none.
constexpr NamedKey kKeys[] = {
    {"Enter", VK_RETURN}, {"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Esc", VK_ESCAPE}, {"Tab", VK_TAB},
    {"Space", VK_SPACE},  {"Back", VK_BACK},     {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Del", VK_DELETE},
    {"Insert", VK_INSERT}, {"Home", VK_HOME},    {"End", VK_END},        {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
    {"Up", VK_UP},        {"Down", VK_DOWN},     {"Left", VK_LEFT},      {"Right", VK_RIGHT},  {"Apps", VK_APPS},
};
constexpr struct {
  const char* prefix;
  Modifier modifier;
} kModifiers[] = {{"Ctrl+", kControl}, {"Shift+", kShift}, {"Alt+", kAlt}};
constexpr UINT kFirstFunctionKey = 0x70;  // VK_F1
constexpr int kFunctionKeys = 12;

// Accepts a word only if all of it is a decimal number, so "12x" fails. The empty word is refused
// first, since strtoll would stop at its terminator and look successful. Numbers too large are
// clamped by strtoll and still accepted, so callers must check the range.
bool ParseInt(const std::string& word, long long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  *value = std::strtoll(word.c_str(), &end, 10);
  return *end == '\0';
}

// The classic locale keeps the point as decimal sign whatever the global locale is, and eof()
// rejects trailing text such as "0.5x". The range is not checked here: 1.5 parses and is refused
// later by Input.
bool ParseFraction(const std::string& word, double* value) {
  if (word.empty()) return false;
  std::istringstream in(word);
  in.imbue(std::locale::classic());
  return static_cast<bool>(in >> *value) && in.eof();
}

constexpr long long kMaxScriptCoordinate = 100000;

// Puts text on the in-process clipboard as another program would (a terminated block).
bool PutOnClipboard(const std::u16string& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  bool given = false;
  if (auto* data = block != nullptr ? static_cast<char16_t*>(GlobalLock(block)) : nullptr) {
    std::copy(text.begin(), text.end(), data);
    data[text.size()] = u'\0';
    GlobalUnlock(block);
    // Once SetClipboardData succeeds the clipboard owns the block, so it is freed below only when
    // it was not handed over.
    given = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  }
  if (!given && block != nullptr) GlobalFree(block);
  CloseClipboard();
  return given;
}

std::u16string Path(const ScriptLine& line) { return wtext::FromUtf8(line.words[0]); }

std::string Usage(const ScriptLine& line, const char* form) {
  return "\"" + line.verb + "\" takes " + form;
}

// A verb acting on one control: `PATH` and, when asked, one more word.
template <typename Act>
Script::Verb OnControl(const char* form, size_t words, Act act) {
  // The verb keeps the form pointer itself, so pass a string literal. An act that returns false
  // must fill why, because an empty result means success to Run.
  return [form, words, act](const ScriptLine& line) -> std::string {
    if (line.words.size() != words) return Usage(line, form);
    std::string why;
    return act(line, &why) ? std::string() : why;
  };
}

}  // namespace

// The order of the tests decides: a single digit is the key with that character, a longer number
// is a key code. So "7" gives '7' (0x37) and "13" gives 13, the code of Enter. 0 means no such
// key.
UINT KeyByName(const std::string& name) {
  for (const NamedKey& k : kKeys)
    if (name == k.name) return k.key;
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
    return static_cast<UINT>(std::toupper(static_cast<unsigned char>(name[0])));
  long long n = 0;
  // F5 gives 0x70 + 4 = 0x74. F13 fails the range, is no plain number either, and ends as 0.
  if (name.size() > 1 && name[0] == 'F' && ParseInt(name.substr(1), &n) && n >= 1 && n <= kFunctionKeys)
    return kFirstFunctionKey + static_cast<UINT>(n - 1);
  if (ParseInt(name, &n) && n > 0 && n < 256) return static_cast<UINT>(n);
  return 0;
}

// The verbs capture this and work on input_, so the Input must outlive the script, and a copied
// Script would hold verbs that still point to the first one.
Script::Script(Input& input) : input_(input) {
  const auto button = [this](wwin::Button b) {
    return OnControl("PATH", 1, [this, b](const ScriptLine& l, std::string* why) { return input_.Click(Path(l), b, why); });
  };
  // "click PATH WORDS": on the words (the rest of the line) where PATH or a control inside it draws them.
  const Verb onControl = button(wwin::Button::Left);
  SetVerb("click", [this, onControl](const ScriptLine& line) -> std::string {
    if (line.words.size() < 2) return onControl(line);
    // Words are cut from rest, not joined from line.words, to keep their spacing: "Front Say it
    // twice" leaves " Say it twice", then "Say it twice". A second word is known to exist here, so
    // the search for a non-blank finds one.
    const std::string after = line.rest.substr(line.words[0].size());  // the rest begins with PATH
    const std::u16string words = wtext::FromUtf8(after.substr(after.find_first_not_of(" \t")));
    std::string why;
    return input_.ClickWords(Path(line), words, &why) ? "" : why;
  });
  SetVerb("rclick", button(wwin::Button::Right));
  SetVerb("dblclick", OnControl("PATH", 1, [this](const ScriptLine& l, std::string* why) { return input_.DoubleClick(Path(l), why); }));
  SetVerb("hover", OnControl("PATH", 1, [this](const ScriptLine& l, std::string* why) { return input_.Move(Path(l), why); }));
  SetVerb("wheel", OnControl("PATH N", 2, [this](const ScriptLine& l, std::string* why) {
            long long notches = 0;
            if (!ParseInt(l.words[1], &notches) || notches < -100 || notches > 100) {
              *why = "the notches must be a number from -100 to 100";
              return false;
            }
            return input_.Wheel(Path(l), static_cast<int>(notches), why);
          }));
  const Verb slider = OnControl("PATH FRACTION", 2, [this](const ScriptLine& l, std::string* why) {
    double fraction = 0;
    if (!ParseFraction(l.words[1], &fraction)) {
      *why = "the fraction must be a number from 0 to 1";
      return false;
    }
    return input_.Drag(Path(l), fraction, why);
  });
  const Verb inside = OnControl("PATH X1 Y1 X2 Y2", 5, [this](const ScriptLine& l, std::string* why) {
    long long c[4] = {};
    for (int i = 0; i < 4; ++i)
      if (!ParseInt(l.words[static_cast<size_t>(i) + 1], &c[i]) || c[i] < -kMaxScriptCoordinate || c[i] > kMaxScriptCoordinate) {
        *why = "the coordinates must be numbers within the control's reach";
        return false;
      }
    // at(0) is the start and at(2) the end: "10 10 100 10" drags from (10, 10) to (100, 10). The
    // limit checked above lets the values fit a LONG.
    const auto at = [&](int i) { return POINT{static_cast<LONG>(c[i]), static_cast<LONG>(c[i + 1])}; };
    return input_.DragInside(Path(l), at(0), at(2), why);
  });
  // Five words select the coordinate form; any other count goes to the slider form, whose usage
  // message then names PATH FRACTION.
  SetVerb("drag", [slider, inside](const ScriptLine& line) { return line.words.size() == 5 ? inside(line) : slider(line); });
  SetVerb("hold", OnControl("PATH FRACTION", 2, [this](const ScriptLine& l, std::string* why) {
            double fraction = 0;
            if (!ParseFraction(l.words[1], &fraction)) {
              *why = "the fraction must be a number from 0 to 1";
              return false;
            }
            return input_.Hold(Path(l), fraction, why);
          }));
  // Ends what "hold" began. Without a button down the line fails, so a stray "release" in a script
  // is noticed.
  SetVerb("release", [this](const ScriptLine& line) -> std::string {
    if (!line.words.empty()) return Usage(line, "no words");
    if (!input_.IsDown(VK_LBUTTON)) return "no button is held";
    input_.Release();
    return "";
  });
  SetVerb("choose", OnControl("PATH INDEX", 2, [this](const ScriptLine& l, std::string* why) {
            long long index = 0;
            // Exactly two words are taken, so a menu item's name can be given here only if it has
            // no blanks; a name that is a number is read as an index.
            if (!ParseInt(l.words[1], &index)) {  // an item's name: a menu's
              return input_.ChooseMenuItem(Path(l), wtext::FromUtf8(l.words[1]), why);
            }
            if (index < 0 || index > 1'000'000) {
              *why = "the index must be a number from 0";
              return false;
            }
            // A shown menu of that name first, else a combo box.
            std::string menuProblem;
            if (input_.ChooseMenuItem(Path(l), static_cast<int>(index), &menuProblem)) return true;
            // Only a message starting with "no menu" leads on to the combo box; other failures of
            // a menu that was found are reported as they are. This depends on the wording
            // ChooseMenuItem uses, so the two must change together.
            if (menuProblem.rfind("no menu", 0) != 0) {
              *why = menuProblem;
              return false;
            }
            return input_.Choose(Path(l), static_cast<int>(index), why);
          }));
  SetVerb("ime", [](const ScriptLine& line) -> std::string {
    wwin::InjectImeResult(wtext::FromUtf8(line.rest));
    // The injected result is handled before the next script line runs.
    Pump();
    return "";
  });
  SetVerb("clipboard", [](const ScriptLine& line) -> std::string {
    return PutOnClipboard(wtext::FromUtf8(line.rest)) ? "" : "the clipboard cannot be opened";
  });
  SetVerb("key", [this](const ScriptLine& line) -> std::string {
    if (line.words.size() != 1) return Usage(line, "NAME");
    std::string name = line.words[0];
    unsigned modifiers = kNoModifier;
    // Prefixes may come in any order, so passes repeat until one removes nothing: "Shift+Ctrl+Tab"
    // becomes "Ctrl+Tab", then "Tab". A prefix with nothing behind it is left alone, so the name
    // never becomes empty. Later errors quote what remains: "Ctrl+Hyper" reports no key "Hyper".
    for (bool found = true; found;) {
      found = false;
      for (const auto& m : kModifiers) {
        const std::string prefix = m.prefix;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
          modifiers |= m.modifier;
          name.erase(0, prefix.size());
          found = true;
        }
      }
    }
    const UINT key = KeyByName(name);
    if (key == 0) return "no key \"" + name + "\"";
    input_.Key(key, modifiers);
    return "";
  });
  SetVerb("type", [this](const ScriptLine& line) -> std::string {
    input_.Type(wtext::FromUtf8(line.rest));
    return "";
  });
  SetVerb("wait", [](const ScriptLine& line) -> std::string {
    long long ms = 0;
    if (line.words.size() != 1 || !ParseInt(line.words[0], &ms) || ms < 0 || ms > 3'600'000)
      return Usage(line, "MS (0 to 3600000)");
    // Time passes on sysclock in 1 ms steps with a pump after each, so "wait 600" gives the
    // program 600 chances to react and does not sleep for that time.
    Advance(static_cast<int>(ms), 1);
    return "";
  });
}

// Replaces a verb of the same name, the built-in ones included.
void Script::SetVerb(const std::string& name, Verb verb) { verbs_[name] = std::move(verb); }

// Returns a copy, so a caller can fetch a built-in verb, replace it with SetVerb and still call
// the old one from the new. An unknown name gives an empty Verb, which tests false.
Script::Verb Script::GetVerb(const std::string& name) const {
  const auto it = verbs_.find(name);
  return it != verbs_.end() ? it->second : Verb();
}

// A '#' makes a comment only as the first non-blank character: "  #indented" is skipped, "type #1"
// is run.
bool IsScriptLine(const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  return static_cast<bool>(words >> verb) && verb[0] != '#';
}

// Stops at the first line that fails, and what earlier lines did stays done. The error begins with
// the line number, counted from firstLine with blank and comment lines included: started at 40, a
// failure on the second line says "41: ". On success error is not touched.
bool Script::Run(const std::string& text, std::string* error, int firstLine) {
  std::istringstream lines(text);
  std::string raw;
  for (int number = firstLine; std::getline(lines, raw); ++number) {
    // getline splits at the newline only, so a script with CRLF endings would otherwise carry the
    // '\r' into rest.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!IsScriptLine(raw)) continue;
    ScriptLine line;
    line.number = number;
    std::istringstream words(raw);
    words >> line.verb;
    // Only blanks stand before the verb, so the first match is the verb itself. rest keeps inner
    // and trailing blanks for verbs that take text, while words splits them away: "type a  b"
    // gives rest "a  b" and words "a", "b".
    const size_t after = raw.find(line.verb) + line.verb.size();
    const size_t start = raw.find_first_not_of(" \t", after);
    line.rest = start == std::string::npos ? "" : raw.substr(start);
    for (std::string w; words >> w;) line.words.push_back(w);
    const auto verb = verbs_.find(line.verb);
    // The stored function runs in place, so a verb must not replace itself through SetVerb while
    // it runs.
    const std::string reason = verb == verbs_.end() ? "no verb \"" + line.verb + "\"" : verb->second(line);
    if (!reason.empty()) {
      *error = std::to_string(number) + ": " + reason;
      return false;
    }
    // Called after each line that was carried out; skipped and failed lines do not reach it.
    if (afterLine) afterLine();
  }
  return true;
}

}  // namespace uitest
