#pragma once
// The language and skin lookups every panel layer uses on display texts and image paths. The texts
// and the skin folder belong to the application object, which sits above the layers that use them;
// it registers itself as the one text source while it lives.

#include <string>

class ITextSource {
 public:
  // The language text of a key; "" when the key has none.
  virtual std::u16string LanguageText(const std::u16string& key) const = 0;
  // The skin folder, ending in a backslash.
  virtual std::u16string SkinFolder() const = 0;

 protected:
  ~ITextSource() = default;
};

// The source the lookups read (null: none, every text stays and paths get no folder).
void SetTextSource(const ITextSource* source);
const ITextSource* GetTextSource();

// The source's skin folder, or "" without a source.
std::u16string CurrentSkinFolder();
// "ml_" keys become their language text (the key itself when it has none); other texts stay.
std::u16string LocalizeText(const std::u16string& text);
// An empty path or one with a drive ("X:...") stays; any other gets the skin folder in front.
std::u16string ResolveSkinPath(const std::u16string& path);
