/*
 * Runs queued work items one after another, in queue order, on a single detached host thread that
 * starts when the queue is first touched. Queuing stores the routine and context in the item and
 * appends it to a list; the worker unlinks the head, copies what it needs and calls the routine
 * with the lock released. One mutex guards the list, the running flag and the items' Queued flags.
 * The queue counts as idle when the list is empty and no routine is in progress.
 */
#include "kernel/workitem.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "internal.h"
#include "kernel/irql.h"
#include "kernel/pool.h"
#include "racecheck.h"

namespace {

constexpr ULONG kWorkItemTag = MakeTag("IoWk");

struct WorkQueue {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable idle;
  LIST_ENTRY head;
  // Covers the time between unlinking an item and its routine returning, when the list can be
  // empty although work is still going on.
  bool running = false;
};

// What the worker runs next, taken under the queue's lock: once the routine runs it may free or
// queue the item again.
struct WorkCall {
  IO_WORKITEM* item;
  PIO_WORKITEM_ROUTINE routine;
  PVOID context;
  PDEVICE_OBJECT device;
};

WorkCall TakeNextItem(WorkQueue* queue) {
  kinternal::Hidden<std::unique_lock<std::mutex>> hidden(queue->lock);
  queue->work.wait(hidden.lock, [&] { return !IsListEmpty(&queue->head); });
  IO_WORKITEM* item = CONTAINING_RECORD(RemoveHeadList(&queue->head), IO_WORKITEM, List);
  // Cleared before the routine runs, not after, so that the routine can free or requeue its own
  // item without hitting the Queued bug checks.
  item->Queued = FALSE;
  queue->running = true;
  return {item, item->Routine, item->Context, item->Device};
}

void RunWorker(WorkQueue* queue) {
  for (;;) {
    const WorkCall call = TakeNextItem(queue);
    kinternal::HappensAfter(call.item);  // what its queuer did before queuing it
    call.routine(call.device, call.context);
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) KeBugCheckEx("a work item returned above PASSIVE_LEVEL");
    // Pairs with the reference taken in IoQueueWorkItem.
    ObDereferenceObject(call.device);
    kinternal::HappensBefore(queue);  // kwork::WaitIdle sees what the routine did
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(queue->lock);
    queue->running = false;
    if (IsListEmpty(&queue->head)) queue->idle.notify_all();
  }
}

WorkQueue& Queue() {
  // Never deleted, because the detached worker keeps using it until the process ends.
  static WorkQueue* queue = [] {
    auto* q = new WorkQueue();
    InitializeListHead(&q->head);
    std::thread(RunWorker, q).detach();
    return q;
  }();
  return *queue;
}

}  // namespace

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT device) {
  if (device == nullptr) return nullptr;
  auto* item = static_cast<PIO_WORKITEM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IO_WORKITEM), kWorkItemTag));
  if (item == nullptr) return nullptr;
  InitializeListHead(&item->List);
  item->Device = device;
  item->Routine = nullptr;
  item->Context = nullptr;
  item->Queued = FALSE;
  return item;
}

void IoFreeWorkItem(PIO_WORKITEM item) {
  {
    WorkQueue& queue = Queue();
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(queue.lock);
    // Read under the lock because the worker clears the flag under it.
    if (item->Queued) KeBugCheckEx("IoFreeWorkItem on a queued work item");
  }
  ExFreePoolWithTag(item, kWorkItemTag);
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE, PVOID context) {
  KeAssertIrqlAtMost(DISPATCH_LEVEL, "IoQueueWorkItem");
  WorkQueue& queue = Queue();
  kinternal::HappensBefore(item);
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(queue.lock);
  if (item->Queued) KeBugCheckEx("IoQueueWorkItem on a work item that is already queued");
  // Holds the device object until the worker has finished the routine that receives it.
  ObReferenceObject(item->Device);
  item->Routine = routine;
  item->Context = context;
  item->Queued = TRUE;
  InsertTailList(&queue.head, &item->List);
  queue.work.notify_one();
}

namespace kinternal {
bool WorkItemsIdle() {
  WorkQueue& queue = Queue();
  Hidden<std::lock_guard<std::mutex>> hidden(queue.lock);
  return IsListEmpty(&queue.head) && !queue.running;
}
}  // namespace kinternal

namespace kwork {
void WaitIdle() {
  WorkQueue& queue = Queue();
  {
    kinternal::Hidden<std::unique_lock<std::mutex>> hidden(queue.lock);
    queue.idle.wait(hidden.lock, [&] { return IsListEmpty(&queue.head) && !queue.running; });
  }
  kinternal::HappensAfter(&queue);
}
}  // namespace kwork
