/*
 * Keeps two process-wide hooks, a handler factory and a log sink, each a function-local static
 * that its setter replaces whole; with no factory no handler is made, and with no sink a line goes
 * to standard error.
 */
#include "markup/ZmlServices.h"

#include <cstdio>

#include "win32/text.h"

namespace {

ZmlHandlerFactory& Factory() {
  static ZmlHandlerFactory factory;
  return factory;
}

ZmlLogSink& LogSink() {
  static ZmlLogSink sink;
  return sink;
}

}  // namespace

void SetZmlHandlerFactory(ZmlHandlerFactory factory) { Factory() = std::move(factory); }

IHandler* CreateZmlHandler(const std::u16string& name) { return Factory() ? Factory()(name) : nullptr; }

void SetZmlLogSink(ZmlLogSink sink) { LogSink() = std::move(sink); }

void ZmlLog(const std::u16string& line) {
  if (LogSink()) {
    LogSink()(line);
    return;
  }
  std::fprintf(stderr, "markup: %s\n", wtext::ToUtf8(line).c_str());
}
