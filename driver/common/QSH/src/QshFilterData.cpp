/*
 * Finds filter sets and crosstalk tables by offset in one linked blob of floats. The results point
 * into the blob, so callers must not free them.
 */
#include "qsh/QshFilterData.h"

#include "qsh/QshFilterLayout.h"

extern "C" const unsigned char qsh_filter_blob[];
extern "C" const unsigned char qsh_filter_blob_end[];

const float* QshFilterBlob() { return reinterpret_cast<const float*>(qsh_filter_blob); }

std::size_t QshFilterBlobBytes() { return static_cast<std::size_t>(qsh_filter_blob_end - qsh_filter_blob); }

bool QshGetFilterSet(int room, int code, QshFilterSet* set) {
  const qsh_layout::SetLocation at = qsh_layout::Locate(room, code);
  // A zero tail length marks a pair without filters; *set then stays unchanged.
  if (at.tailLength == 0) return false;
  const float* blob = QshFilterBlob();
  *set = {blob + at.head, blob + at.tailLeft, blob + at.tailLeft + at.tailLength, at.tailLength};
  return true;
}

const float* QshGetCtcTable(int code) {
  const int index = qsh_layout::CtcIndex(code);
  if (index < 0) return nullptr;
  // Crosstalk tables lie back to back after the filter sets.
  return QshFilterBlob() + qsh_layout::kFilterSetFloats + index * qsh_layout::kCtcTableFloats;
}
