/*
 * Finds the multi-tap delay's coefficient preset for a column in a linked-in blob of floats.
 * Records lie back to back in the order of kPresetColumns and vary in length, so a search parses
 * each one before the wanted one. A preset only points into the blob, which lives as long as the
 * program, and its numbers must add up to the column's line length before it is handed out.
 */
#include "dsp/MultiTapPreset.h"

#include <cmath>

extern "C" const unsigned char cv_multitap_presets[];
extern "C" const unsigned char cv_multitap_presets_end[];

namespace multitap {
std::size_t BlobBytes() { return static_cast<std::size_t>(cv_multitap_presets_end - cv_multitap_presets); }
}  // namespace multitap

namespace {

// Reads a record front to back and refuses to step past the blob's end or to take a count that
// is not a whole number within its limit.
class RecordReader {
 public:
  RecordReader(const float* at, const float* end) : m_At(at), m_End(end) {}

  const float* Take(std::size_t count) {
    // Comparing the floats left avoids forming a pointer beyond the blob. After a failure m_At
    // stays null, so later reads fail too.
    if (m_At == nullptr || static_cast<std::size_t>(m_End - m_At) < count) return Fail();
    const float* taken = m_At;
    m_At += count;
    return taken;
  }

  bool Count(ULONG limit, ULONG* value) {
    const float* v = Take(1);
    // The negated comparison also rejects NaN. With a limit of 10, 3.0 passes while 2.5 and 11.0
    // fail.
    if (v == nullptr || !(*v >= 0.0f) || *v > static_cast<float>(limit) || std::floor(*v) != *v) {
      Fail();
      return false;
    }
    *value = static_cast<ULONG>(*v);
    return true;
  }

  bool Ok() const { return m_At != nullptr; }
  const float* Position() const { return m_At; }

 private:
  const float* Fail() {
    m_At = nullptr;
    return nullptr;
  }

  const float* m_At;
  const float* m_End;
};

bool ReadRecord(RecordReader& reader, const multitap::Column& column, MultiTapPreset* p) {
  p->column = column.column;
  p->lineLength = column.lineLength;
  p->coefficientsPerTap = column.coefficientsPerTap;
  const ULONG limit = column.lineLength;
  for (std::size_t k = 0; k < multitap::kTaps; ++k) {
    // The result may be ignored because a failure sticks in the reader; Ok is asked once, after
    // the last read and before the feedback pointer is used.
    reader.Count(limit, &p->tapDelay[k]);
    p->tapCoefficients[k] = reader.Take(column.coefficientsPerTap);
  }
  p->inputMatrix = reader.Take(multitap::kInputMatrix);
  p->highPass = reader.Take(multitap::kHighPass);
  p->sourceGains = reader.Take(multitap::kSourceGains);
  p->midSide = reader.Take(multitap::kMidSide);
  for (std::size_t j = 0; j < multitap::kSourceFilters; ++j) {
    reader.Count(limit, &p->filterLength[j]);
    p->filterTaps[j] = reader.Take(p->filterLength[j]);
  }
  p->mixLeft = reader.Take(multitap::kMixPerSide);
  p->mixRight = reader.Take(multitap::kMixPerSide);
  p->outputLeft = reader.Take(multitap::kOutputPerSide);
  p->outputRight = reader.Take(multitap::kOutputPerSide);
  const float* feedback = reader.Take(multitap::kFeedbackFloats);
  if (!reader.Ok()) return false;
  for (std::size_t k = 0; k < multitap::kTaps; ++k) p->feedbackRow[k] = feedback + multitap::kFeedbackStride * k;
  return true;
}

// The record must fill its column's line exactly, and the offsets must match the taps.
bool FitsItsLine(const MultiTapPreset& p) {
  const ULONG m = p.coefficientsPerTap;
  // Each source filter adds twice its length plus one, as its taps use every other value: length 8
  // adds 17.
  ULONG total = 1 + multitap::kTaps * m + multitap::kTaps * multitap::kHighPassPositions + 2 * multitap::kOutputPositions;
  for (ULONG d : p.tapDelay) total += d;
  for (ULONG length : p.filterLength) total += 2 * length + 1;
  for (std::size_t k = 0; k + 1 < multitap::kTaps; ++k)
    if (p.feedbackRow[k][multitap::kTaps] != static_cast<float>(p.tapDelay[k] + m)) return false;
  return total == p.lineLength;
}

}  // namespace

ULONG MultiTapColumnForRate(ULONG sampleRate) {
  for (const multitap::Column& c : multitap::kPresetColumns)
    if (c.sampleRate == sampleRate) return c.column;
  // An unlisted rate still yields a column; MultiTapFindPreset decides whether it has a preset.
  return multitap::kFallbackColumn;
}

// The caller's preset is written only on success. One unreadable record ends the search, since the
// start of the next is then unknown.
BOOL MultiTapFindPreset(ULONG column, MultiTapPreset* preset) {
  const auto* end = reinterpret_cast<const float*>(cv_multitap_presets_end);
  RecordReader reader(reinterpret_cast<const float*>(cv_multitap_presets), end);
  for (const multitap::Column& c : multitap::kPresetColumns) {
    MultiTapPreset record;
    if (!ReadRecord(reader, c, &record)) return FALSE;
    if (c.column == column) {
      if (!FitsItsLine(record)) return FALSE;
      *preset = record;
      return TRUE;
    }
  }
  return FALSE;
}
