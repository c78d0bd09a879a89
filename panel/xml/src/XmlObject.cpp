/*
 * Keeps one node of an XML tree: its name, text, attributes in the order they were first set, and
 * links to its parent and children. Init sets the link upwards and AddChild the link downwards,
 * and neither does the other's work, so building a tree takes both calls. A parent owns the
 * children it has accepted, and Release passes down to them before the node goes.
 */
#include "xml/XmlObject.h"

int CXmlObject::Init(const std::u16string& name, IXmlObject* parent) {
  m_Name = name;
  m_Parent = parent;
  return 0;
}

int CXmlObject::Release() {
  for (IXmlObject* child : m_Children) child->Release();
  m_Children.clear();
  // The object ends here, so it must have come from new and nobody may touch it afterwards.
  delete this;
  return 1;
}

int CXmlObject::AddChild(IXmlObject* child) {
  // A refused child still belongs to the caller. The child would sit one level below this object,
  // so the deepest level accepted is kMaxTreeDepth - 1.
  if (child == nullptr || GetDepth() + 1 >= kMaxTreeDepth) return 0;
  m_Children.push_back(child);
  return 1;
}

int CXmlObject::SetAttribute(const std::u16string& name, const std::u16string& value) {
  for (auto& attribute : m_Attributes) {
    if (attribute.first == name) {
      attribute.second = value;
      return 1;
    }
  }
  m_Attributes.emplace_back(name, value);
  return 1;
}

int CXmlObject::SetText(const char16_t* text) {
  if (text == nullptr) return 0;
  m_Text = text;
  return 1;
}

int CXmlObject::GetDepth() const {
  // Bounded, so that a parent chain that loops cannot hang the caller.
  int depth = 0;
  for (const IXmlObject* p = m_Parent; p != nullptr && depth <= kMaxTreeDepth; p = p->GetParent()) ++depth;
  return depth;
}

IXmlObject* CXmlObject::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_Children[static_cast<size_t>(index)];
}

int CXmlObject::GetAttribute(std::u16string* name, std::u16string* value, int index) const {
  if (index < 0 || index >= GetAttributeCount()) return 0;
  *name = m_Attributes[static_cast<size_t>(index)].first;
  *value = m_Attributes[static_cast<size_t>(index)].second;
  return 1;
}

int CXmlObject::FindAttribute(const std::u16string& name, std::u16string* value) const {
  for (const auto& attribute : m_Attributes) {
    if (attribute.first == name) {
      *value = attribute.second;
      return 1;
    }
  }
  return 0;
}
