#pragma once
// The low-latency interface's device-control routing: which IAsioPrivate operation a control code
// calls, under which length checks, and how much of the reply the request reports.

#include "adapter/AsioPrivate.h"
#include "kernel/kernel.h"

namespace dispatch {

// One buffered device-control request: input and output share the system buffer.
struct Request {
  PFILE_OBJECT file;
  PVOID buffer;  // NULL when both lengths are 0
  ULONG inLength;
  ULONG outLength;
  PIRP irp;
  ULONG_PTR information;  // out: the bytes the reply reports
};

// Routes the request by its code. A request whose length check fails completes with success and no
// data (the state query excepted); an unknown code gives STATUS_NOT_SUPPORTED. The reply never
// reports more than a non-zero output length.
NTSTATUS Route(IAsioPrivate* asio, ULONG code, Request* request);

}  // namespace dispatch
