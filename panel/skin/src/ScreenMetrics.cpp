/*
 * Gives every caller one shared record, built on the first call.
 */
#include "skin/ScreenMetrics.h"

ScreenMetricsRecord& ScreenMetrics() {
  static ScreenMetricsRecord record;
  return record;
}
