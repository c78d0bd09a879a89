/*
 * Keeps pointer-sized values in a doubly linked list whose nodes come from the non-paged pool.
 * Inserts allocate their node before touching any link, so a failed allocation returns null and
 * leaves the list as it was. Removal goes through RemoveAt, which frees the node but not whatever
 * its value may point to. No lock is taken here: the interlocked count does not protect the links,
 * so callers must serialize access.
 */
#include "common/LinkedList.h"

#include <cstring>

CLinkedList::~CLinkedList() {
  ULONG_PTR ignored;
  while (RemoveHead(&ignored)) {
  }
}

CListNode* CLinkedList::NewNode(ULONG_PTR data) {
  auto* node = static_cast<CListNode*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CListNode), kNodeTag));
  if (node == nullptr) return nullptr;
  std::memset(node, 0, sizeof(CListNode));
  node->data = data;
  return node;
}

CListNode* CLinkedList::AddTail(ULONG_PTR data) {
  CListNode* node = NewNode(data);
  if (node == nullptr) return nullptr;
  node->previous = m_Tail;
  if (m_Tail != nullptr) m_Tail->next = node;
  else m_Head = node;
  m_Tail = node;
  InterlockedIncrement(&m_Count);
  return node;
}

CListNode* CLinkedList::AddHead(ULONG_PTR data) {
  CListNode* node = NewNode(data);
  if (node == nullptr) return nullptr;
  node->next = m_Head;
  if (m_Head != nullptr) m_Head->previous = node;
  else m_Tail = node;
  m_Head = node;
  InterlockedIncrement(&m_Count);
  return node;
}

// The head case goes to AddHead, so node->previous is never null in the code below.
CListNode* CLinkedList::InsertBefore(CListNode* node, ULONG_PTR data) {
  if (node == nullptr || node == m_Head) return AddHead(data);
  CListNode* inserted = NewNode(data);
  if (inserted == nullptr) return nullptr;
  inserted->next = node;
  inserted->previous = node->previous;
  node->previous->next = inserted;
  node->previous = inserted;
  InterlockedIncrement(&m_Count);
  return inserted;
}

// The node must belong to this list. It is freed here, so a Position that still refers to it
// becomes invalid.
void CLinkedList::RemoveAt(CListNode* node) {
  if (node == nullptr) return;
  if (node->previous != nullptr) node->previous->next = node->next;
  else m_Head = node->next;
  if (node->next != nullptr) node->next->previous = node->previous;
  else m_Tail = node->previous;
  ExFreePoolWithTag(node, kNodeTag);
  InterlockedDecrement(&m_Count);
}

BOOL CLinkedList::RemoveHead(ULONG_PTR* data) {
  if (data == nullptr || m_Head == nullptr) return FALSE;
  *data = m_Head->data;
  RemoveAt(m_Head);
  return TRUE;
}

// The position moves on before the call returns, so a caller may remove the node it was just given
// and keep iterating.
BOOL CLinkedList::GetNext(Position* position, ULONG_PTR* data) const {
  if (position == nullptr || *position == nullptr) return FALSE;
  if (data != nullptr) *data = (*position)->data;
  *position = (*position)->next;
  return TRUE;
}

BOOL CLinkedList::GetData(CListNode* node, ULONG_PTR* data) const {
  if (node == nullptr || data == nullptr) return FALSE;
  *data = node->data;
  return TRUE;
}

BOOL CLinkedList::GetAt(ULONG index, ULONG_PTR* data) const {
  // This bound keeps the walk below from running off the end, provided the count agrees with the
  // links.
  if (data == nullptr || index >= GetCount()) return FALSE;
  CListNode* node = m_Head;
  for (ULONG i = 0; i < index; ++i) node = node->next;
  *data = node->data;
  return TRUE;
}

// An empty list stores 0 and returns FALSE, whereas RemoveHead leaves *data untouched in that
// case.
BOOL CLinkedList::GetHead(ULONG_PTR* data) const {
  if (data == nullptr) return FALSE;
  *data = m_Head != nullptr ? m_Head->data : 0;
  return m_Head != nullptr;
}

BOOL CLinkedList::GetTail(ULONG_PTR* data) const {
  if (data == nullptr) return FALSE;
  *data = m_Tail != nullptr ? m_Tail->data : 0;
  return m_Tail != nullptr;
}

// With duplicates, the match nearest the head is returned.
CListNode* CLinkedList::Find(ULONG_PTR data) const {
  for (CListNode* node = m_Head; node != nullptr; node = node->next)
    if (node->data == data) return node;
  return nullptr;
}
