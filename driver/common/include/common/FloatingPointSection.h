#pragma once
// One floating-point section of the audio path: saves the floating-point state and sets the SSE
// control register for processing (flush-to-zero on, keeping denormals out of the filters; rounding
// to nearest), and puts both back at the end of the scope. A failed save is logged and processing
// goes on regardless.

#include "kernel/kernel.h"

class CFloatingPointSection {
 public:
  CFloatingPointSection() {
    m_Saved = NT_SUCCESS(KeSaveFloatingPointState(&m_State));
    if (!m_Saved) DbgPrint("Save FPU error\n");
    m_SseControl = KeReadSseControl();
    KeWriteSseControl((m_SseControl | SSE_FLUSH_TO_ZERO) & ~SSE_ROUNDING_MASK);
  }
  ~CFloatingPointSection() {
    KeWriteSseControl(m_SseControl);
    if (m_Saved) KeRestoreFloatingPointState(&m_State);
  }
  CFloatingPointSection(const CFloatingPointSection&) = delete;
  CFloatingPointSection& operator=(const CFloatingPointSection&) = delete;

 private:
  KFLOATING_SAVE m_State{};
  bool m_Saved = false;
  ULONG m_SseControl = 0;
};
