#pragma once
// The screen-metrics record the main dialog fills in at start: the desktop's resolution and scales.
// One process-wide record; ScreenMetrics() is its only accessor.

#include <cstdint>

struct ScreenMetricsRecord {
  std::int32_t ScreenDpi = 96;  // logical pixels per inch; font sizes in markup scale by 96 / ScreenDpi
  double ScaleX = 1.0;
  double ScaleY = 1.0;
};

ScreenMetricsRecord& ScreenMetrics();
