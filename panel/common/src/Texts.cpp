/*
 * Holds the registered text source and answers lookups through it, falling back to the unchanged
 * text or an empty folder.
 */
#include "panel/Texts.h"

#include <atomic>

namespace {
// Not owned: the source must be unregistered before it is destroyed.
std::atomic<const ITextSource*> g_source{nullptr};
}  // namespace

void SetTextSource(const ITextSource* source) { g_source.store(source); }

const ITextSource* GetTextSource() { return g_source.load(); }

std::u16string CurrentSkinFolder() {
  const ITextSource* source = GetTextSource();
  return source != nullptr ? source->SkinFolder() : u"";
}

std::u16string LocalizeText(const std::u16string& text) {
  if (text.size() < 3 || text.compare(0, 3, u"ml_") != 0) return text;
  // Loaded once, so the null test and the call use the same pointer.
  const ITextSource* source = GetTextSource();
  const std::u16string localized = source != nullptr ? source->LanguageText(text) : u"";
  return localized.empty() ? text : localized;
}

std::u16string ResolveSkinPath(const std::u16string& path) {
  // Only the second character is tested, so a path starting with a backslash also gets the folder.
  if (path.empty() || (path.size() > 1 && path[1] == u':')) return path;
  return CurrentSkinFolder() + path;
}
