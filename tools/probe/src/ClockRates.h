#pragma once
// The sampling rates the simulated clocks of a headset report. An Audio Class 2 headset announces its
// rates only through its clocks' RANGE answers, which a descriptor file cannot carry, so the probe
// gives them: one list for every clock source of the AudioControl interface.

#include <string>
#include <vector>

#include "headset/Headset.h"

namespace probe {

constexpr size_t kMaxClockRates = 32;
// What a descriptor file's clocks report unless --clock-rates says otherwise.
inline const char kDefaultClockRates[] = "44100,48000";

// A comma list of decimal rates in Hz. FALSE with a message naming the item for an empty item, a
// token that is not a decimal number, a rate of 0 or above 4294967295, or more than kMaxClockRates
// rates.
bool ParseClockRates(const std::string& text, std::vector<ULONG>* rates, std::string* error);

// The ids of the clock sources of the configuration's AudioControl interfaces, in descriptor order.
// The walk stops at a descriptor whose length is below 2 or runs past the end.
std::vector<unsigned char> ClockSourceIds(const std::vector<unsigned char>& configuration);

// Every clock source of the headset reports `rates` as discrete subranges and runs at the first.
void SetClockRates(sim::Headset& headset, const std::vector<ULONG>& rates);

}  // namespace probe
