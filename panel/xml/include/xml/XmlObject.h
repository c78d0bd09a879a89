#pragma once
// The generic element tree of the control panel: an element has a name, a text, attributes in the
// order they were first set, and child elements it owns. Trees are at most kMaxTreeDepth deep (the
// reader's nesting limit), which bounds every recursive walk over them.

#include <string>
#include <utility>
#include <vector>

#include "xml/XmlReader.h"

constexpr int kMaxTreeDepth = static_cast<int>(CXmlReader::kMaxDepth);

class IXmlObject {
 public:
  // Stores the name and the parent pointer (does not add the element to the parent). 0.
  virtual int Init(const std::u16string& name, IXmlObject* parent) = 0;
  // Releases every child, then destroys the element. 1.
  virtual int Release() = 0;
  // Appends the child, which the element owns from then on. 1; 0 (nothing changes, the caller keeps
  // the child) for a null child or when the child would lie deeper than kMaxTreeDepth.
  virtual int AddChild(IXmlObject* child) = 0;
  // Replaces the value of the attribute of exactly that name in place, or appends the pair. 1.
  virtual int SetAttribute(const std::u16string& name, const std::u16string& value) = 0;
  // Called on every non-root element after its subtree was built. 0.
  virtual int OnParsed() = 0;
  virtual std::u16string GetName() const = 0;
  virtual std::u16string GetText() const = 0;
  // 1; 0 for a null text (nothing changes).
  virtual int SetText(const char16_t* text) = 0;
  virtual int GetChildCount() const = 0;
  virtual IXmlObject* GetParent() const = 0;
  // The number of ancestors: 0 for an element without parent.
  virtual int GetDepth() const = 0;
  // Null for an index outside 0..count-1.
  virtual IXmlObject* GetChild(int index) const = 0;
  virtual int GetAttributeCount() const = 0;
  // Copies the pair at the index (insertion order). 1; 0 for an index outside 0..count-1.
  virtual int GetAttribute(std::u16string* name, std::u16string* value, int index) const = 0;
  // Exact, case-sensitive search. 1 when found; 0 leaves the value unchanged.
  virtual int FindAttribute(const std::u16string& name, std::u16string* value) const = 0;

 protected:
  virtual ~IXmlObject() = default;
};

class CXmlObject : public IXmlObject {
 public:
  CXmlObject() = default;
  CXmlObject(const CXmlObject&) = delete;
  CXmlObject& operator=(const CXmlObject&) = delete;

  int Init(const std::u16string& name, IXmlObject* parent) override;
  int Release() override;
  int AddChild(IXmlObject* child) override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
  int OnParsed() override { return 0; }
  std::u16string GetName() const override { return m_Name; }
  std::u16string GetText() const override { return m_Text; }
  int SetText(const char16_t* text) override;
  int GetChildCount() const override { return static_cast<int>(m_Children.size()); }
  IXmlObject* GetParent() const override { return m_Parent; }
  int GetDepth() const override;
  IXmlObject* GetChild(int index) const override;
  int GetAttributeCount() const override { return static_cast<int>(m_Attributes.size()); }
  int GetAttribute(std::u16string* name, std::u16string* value, int index) const override;
  int FindAttribute(const std::u16string& name, std::u16string* value) const override;

 protected:
  ~CXmlObject() override = default;

 private:
  std::u16string m_Name;
  std::u16string m_Text;
  IXmlObject* m_Parent = nullptr;
  std::vector<IXmlObject*> m_Children;
  std::vector<std::pair<std::u16string, std::u16string>> m_Attributes;
};

// The element class of the profile machinery and the language files.
class CProfileObject : public CXmlObject {
 protected:
  ~CProfileObject() override = default;
};
