#pragma once
// Element-tree files: CProfileParser loads a file through the XML reader into a tree whose elements
// its listener makes, and saves a tree as indented UTF-8 text. CProfileControl is the process-wide
// controller through which profile and settings code loads and saves trees.
//
// A save builds the whole text first and then replaces the file atomically: a failed save leaves the
// old file byte-identical and reports 0.

#include <string>

#include "xml/XmlObject.h"

class IProfileParserListener {
 public:
  // A new, empty element for the tag name.
  virtual IXmlObject* CreateObject(const std::u16string& name) = 0;
  // The tree is complete and belongs to the listener from now on.
  virtual void OnLoaded(IXmlObject* root) = 0;
  virtual void OnError(const std::u16string& message) = 0;

 protected:
  virtual ~IProfileParserListener() = default;
};

class IProfileParser {
 public:
  // 1 after OnLoaded; 0 after OnError ("Fail to load profile file( <path> )" or
  // "Profile file root node is invalid").
  virtual int Load(const std::u16string& path) = 0;
  // 1 when the file now holds the tree; 0 for a null root, a tree deeper than kMaxTreeDepth or a
  // file that cannot be written.
  virtual int Save(const std::u16string& path, IXmlObject* root) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IProfileParser() = default;
};

// A new parser reporting to the listener; null when out of memory.
IProfileParser* CreateProfileParser(IProfileParserListener* listener);

// The text a save writes for a tree, in UTF-16; false for a tree deeper than kMaxTreeDepth.
bool FormatProfileText(IXmlObject* root, std::u16string* text);

class IProfileControllerListener {
 public:
  virtual void OnLoaded(IXmlObject* root) = 0;
  virtual void OnError(const std::u16string& message) = 0;
  // Two operations the controller never raises.
  virtual void OnReserved1() {}
  virtual void OnReserved2() {}

 protected:
  virtual ~IProfileControllerListener() = default;
};

class IProfileController {
 public:
  virtual void SetListener(IProfileControllerListener* listener) = 0;
  virtual int Load(const std::u16string& path) = 0;
  virtual int Save(const std::u16string& path, IXmlObject* root) = 0;
  // A new CProfileObject, owned by the caller.
  virtual IXmlObject* CreateObject() = 0;
  // Deletes the controller; the next GetProfileControl makes a new one.
  virtual void Release() = 0;

 protected:
  virtual ~IProfileController() = default;
};

// The process-wide controller, made on the first call; null when it cannot be made.
IProfileController* GetProfileControl();
