#pragma once
// Small doubly linked list of pointer-sized values, used for clients, formats and entities across the
// driver. It has no lock: its owner serialises access. Nodes are non-paged pool, tag "Lis". The list
// never owns what its values point to.

#include "kernel/kernel.h"

struct CListNode {
  CListNode* next;
  CListNode* previous;
  ULONG_PTR data;
};

class CLinkedList : public PoolAllocated {
 public:
  static constexpr ULONG kNodeTag = MakeTag("Lis");
  using Position = CListNode*;

  CLinkedList() = default;
  ~CLinkedList();  // frees the nodes, not what they point to
  CLinkedList(const CLinkedList&) = delete;
  CLinkedList& operator=(const CLinkedList&) = delete;

  // Each returns the new node, or NULL when no memory.
  CListNode* AddTail(ULONG_PTR data);
  CListNode* AddHead(ULONG_PTR data);
  CListNode* InsertBefore(CListNode* node, ULONG_PTR data);
  void RemoveAt(CListNode* node);
  BOOL RemoveHead(ULONG_PTR* data);

  Position GetHeadPosition() const { return m_Head; }
  BOOL GetNext(Position* position, ULONG_PTR* data) const;
  BOOL GetData(CListNode* node, ULONG_PTR* data) const;
  BOOL GetAt(ULONG index, ULONG_PTR* data) const;
  BOOL GetHead(ULONG_PTR* data) const;
  BOOL GetTail(ULONG_PTR* data) const;
  ULONG GetCount() const { return static_cast<ULONG>(m_Count); }
  BOOL IsEmpty() const { return m_Count == 0; }

  // Typed conveniences over the pointer-sized values.
  template <typename T>
  CListNode* AddTailPointer(T* pointer) { return AddTail(reinterpret_cast<ULONG_PTR>(pointer)); }
  template <typename T>
  BOOL NextPointer(Position* position, T** pointer) const {
    ULONG_PTR value = 0;
    const BOOL ok = GetNext(position, &value);
    *pointer = reinterpret_cast<T*>(value);
    return ok;
  }
  template <typename T>
  BOOL RemoveHeadPointer(T** pointer) {
    ULONG_PTR value = 0;
    const BOOL ok = RemoveHead(&value);
    *pointer = reinterpret_cast<T*>(value);
    return ok;
  }
  // Finds the first node holding `data`; NULL when absent.
  CListNode* Find(ULONG_PTR data) const;

 private:
  CListNode* NewNode(ULONG_PTR data);

  CListNode* m_Head = nullptr;
  CListNode* m_Tail = nullptr;
  volatile LONG m_Count = 0;
};
