#include "kernel/workitem.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/irql.h"
#include "kernel/pool.h"

namespace {

constexpr ULONG kWorkItemTag = MakeTag("IoWk");

struct WorkQueue {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable idle;
  LIST_ENTRY head;
  bool running = false;
};

void RunWorker(WorkQueue* queue) {
  std::unique_lock<std::mutex> guard(queue->lock);
  for (;;) {
    queue->work.wait(guard, [&] { return !IsListEmpty(&queue->head); });
    IO_WORKITEM* item = CONTAINING_RECORD(RemoveHeadList(&queue->head), IO_WORKITEM, List);
    item->Queued = FALSE;
    // Taken under the lock: once the routine runs it may free or queue the item again.
    const PIO_WORKITEM_ROUTINE routine = item->Routine;
    const PVOID context = item->Context;
    PDEVICE_OBJECT device = item->Device;
    queue->running = true;
    guard.unlock();
    routine(device, context);
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) KeBugCheckEx("a work item returned above PASSIVE_LEVEL");
    ObDereferenceObject(device);
    guard.lock();
    queue->running = false;
    if (IsListEmpty(&queue->head)) queue->idle.notify_all();
  }
}

WorkQueue& Queue() {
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
    std::lock_guard<std::mutex> guard(queue.lock);
    if (item->Queued) KeBugCheckEx("IoFreeWorkItem on a queued work item");
  }
  ExFreePoolWithTag(item, kWorkItemTag);
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE, PVOID context) {
  KeAssertIrqlAtMost(DISPATCH_LEVEL, "IoQueueWorkItem");
  WorkQueue& queue = Queue();
  std::lock_guard<std::mutex> guard(queue.lock);
  if (item->Queued) KeBugCheckEx("IoQueueWorkItem on a work item that is already queued");
  ObReferenceObject(item->Device);
  item->Routine = routine;
  item->Context = context;
  item->Queued = TRUE;
  InsertTailList(&queue.head, &item->List);
  queue.work.notify_one();
}

namespace kwork {
void WaitIdle() {
  WorkQueue& queue = Queue();
  std::unique_lock<std::mutex> guard(queue.lock);
  queue.idle.wait(guard, [&] { return IsListEmpty(&queue.head) && !queue.running; });
}
}  // namespace kwork
