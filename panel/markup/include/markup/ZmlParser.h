#pragma once
// CZmlParser: turns a markup file into a tree of markup elements through its listener (the
// controller), which makes an element per tag and takes every attribute. What the parser adds is the
// style system: resource dictionaries, loaded once, give default attribute values per element kind
// ("Control" for every element, then the tag's own) and keyed styles an element selects with
// "Style"; and the placement of embedded markup at a rectangle of a parent element.
//
// Dictionary names never leave the skin folder (markup/SkinNames.h); at most kMaxDictionaries are
// loaded, the rest are skipped and logged.

#include <string>
#include <vector>

#include "markup/ZmlObject.h"
#include "xml/XmlObject.h"

class IZmlParserListener {
 public:
  // A new element for the tag, or null for a tag it does not make.
  virtual IZmlObject* CreateObject(const std::u16string& tag, IZmlObject* parent) = 0;
  // Ignores a null element.
  virtual void SetAttribute(IZmlObject* element, const std::u16string& name, const std::u16string& value) = 0;
  virtual void OnAttributesComplete(IZmlObject* element) = 0;
  virtual void OnLoadComplete(IZmlObject* root) = 0;
  // A new, empty element of a dictionary tree.
  virtual IXmlObject* CreateXmlObject(const std::u16string& name) = 0;

 protected:
  ~IZmlParserListener() = default;
};

class IZmlParser {
 public:
  // With a rectangle the file's root element is made inside `element` at the rectangle; without one
  // `element` stands for the root tag. The root element (or `element`), or null when the file cannot
  // be read (nothing is made) or, with a rectangle, its root tag makes no element.
  virtual IZmlObject* Parse(const std::u16string& file, IZmlObject* element, const RECT* rect) = 0;
  // 1 when the file was read (its merged dictionaries are loaded when its root names them), else 0.
  virtual int LoadDictionary(const std::u16string& file) = 0;
  virtual void Release() = 0;
  virtual void SetBaseFolder(const std::u16string& folder) = 0;
  // Why the last Parse or LoadDictionary failed ("" after a success).
  virtual std::u16string GetLastError() = 0;

 protected:
  virtual ~IZmlParser() = default;
};

constexpr std::size_t kMaxDictionaries = 64;

IZmlParser* CreateZmlParser(IZmlParserListener* listener);

// Reads a markup file into the reader: false when it cannot be read or holds no element, with the
// file and the reason in `error`. The parser and the skin checker read files this way.
bool LoadMarkupFile(CXmlReader& reader, const std::u16string& file, std::u16string* error);
