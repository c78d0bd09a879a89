/*
 * Each test gets a referenced engine, initialised, with buffers allocated and a 48 kHz stereo
 * 16-bit format in place. Clients made through the fixture write to one shared log, so the order
 * of calls across clients can be compared directly.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestClient.h"
#include "stream/StreamEngine.h"

// An initialised engine with its buffers, and helpers that call the processing pass at
// DISPATCH_LEVEL as the USB streams do.
class EngineFixture : public testing::Test {
 protected:
  void SetUp() override {
    engine = new (NonPagedPool, StreamEngine::kPoolTag) StreamEngine(nullptr, 1);
    ASSERT_NE(engine, nullptr);
    engine->AddRef();
    ASSERT_EQ(engine->Initialize(0), STATUS_SUCCESS);
    ASSERT_EQ(engine->AllocateBuffers(), STATUS_SUCCESS);
    SetFormat(WAVE_FORMAT_PCM, 2, 16);
  }

  void TearDown() override {
    // Only the fixture's own reference is dropped here; a client still on an auxiliary list stays
    // alive through the engine's reference.
    for (TestClient* client : clients) client->Release();
    engine->Release();
  }

  void SetFormat(WORD kind, WORD channels, WORD bits) {
    engine->m_CurrentWaveFormat = MakeWaveFormat(kind, channels, 48000, bits);
  }

  TestClient* NewClient(int id) {
    clients.push_back(TestClient::Create(&log, id));
    return clients.back();
  }

  NTSTATUS ProcessAll(void* buffer, ULONG bytes) {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    const NTSTATUS status = engine->ProcessAll(buffer, bytes);
    KeLowerIrql(old);
    return status;
  }

  StreamEngine* engine = nullptr;
  std::vector<TestClient*> clients;
  std::vector<ClientCall> log;
};

// The outer cast wraps on overflow: for int16_t from -32768 in steps of 61, element 1075 would be
// 32807 and becomes -32729.
template <typename T>
std::vector<T> Ramp(size_t count, T step, T start = 0) {
  std::vector<T> v(count);
  for (size_t i = 0; i < count; ++i) v[i] = static_cast<T>(start + static_cast<T>(i) * step);
  return v;
}
