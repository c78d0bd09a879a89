#pragma once
// Doubly linked list heads embedded in the records they link (IRPs queued by a driver, DPCs,
// lookaside entries), and the record-from-member conversion.

#include <cstddef>

#include "kernel/ntdef.h"

struct LIST_ENTRY {
  LIST_ENTRY* Flink;
  LIST_ENTRY* Blink;
};
using PLIST_ENTRY = LIST_ENTRY*;

// The record of type `type` whose member `field` is at `address`.
#define CONTAINING_RECORD(address, type, field) \
  (reinterpret_cast<type*>(reinterpret_cast<char*>(address) - offsetof(type, field)))

inline void InitializeListHead(LIST_ENTRY* head) { head->Flink = head->Blink = head; }
inline BOOLEAN IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }

inline void InsertTailList(LIST_ENTRY* head, LIST_ENTRY* entry) {
  entry->Flink = head;
  entry->Blink = head->Blink;
  head->Blink->Flink = entry;
  head->Blink = entry;
}

// TRUE when the list is empty afterwards.
inline BOOLEAN RemoveEntryList(LIST_ENTRY* entry) {
  LIST_ENTRY* next = entry->Flink;
  LIST_ENTRY* previous = entry->Blink;
  previous->Flink = next;
  next->Blink = previous;
  entry->Flink = entry->Blink = entry;
  return next == previous;
}

// The removed entry, or the head itself when the list was empty.
inline LIST_ENTRY* RemoveHeadList(LIST_ENTRY* head) {
  LIST_ENTRY* entry = head->Flink;
  if (entry != head) RemoveEntryList(entry);
  return entry;
}
