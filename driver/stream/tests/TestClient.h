/*
 * Logs each processing call into a vector the test owns, keeps the SSE control word and IRQL of
 * the latest call, then either fails or lets the test edit the samples. The fields are public, so
 * a test sets the action and the failing call beforehand and reads what was seen afterwards. The
 * log is held by pointer and has to outlive the client.
 */
#pragma once
// A processing client for tests: records every call and can change the audio or fail.

#include <functional>
#include <vector>

#include "common/ProcessingClient.h"

struct ClientCall {
  int client;
  ULONG frames;
  PVOID data;
};

class TestClient : public IProcessingClient, public CUnknown {
 public:
  static constexpr ULONG kTag = MakeTag("TCli");
  using Action = std::function<void(float* const* channels, ULONG frames)>;

  DECLARE_STD_UNKNOWN()

  // Made on the pool with one reference, as a creator function would.
  static TestClient* Create(std::vector<ClientCall>* log, int id) {
    auto* client = new (NonPagedPool, kTag) TestClient(log, id);
    client->AddRef();
    return client;
  }

  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IProcessingClient) return ReturnInterface(static_cast<IProcessingClient*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE*) override { return STATUS_SUCCESS; }
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) override {
    ++calls;
    log->push_back({id, frames, data});
    sseControlSeen = KeReadSseControl();
    irqlSeen = KeGetCurrentIrql();
    // The call was counted and logged already, so the number is 1-based and a failing call still
    // leaves its entry; the default 0 fails none.
    if (calls == failOnCall) return STATUS_UNSUCCESSFUL;
    if (action && WaveFormatKind(format->Format) == WAVE_FORMAT_PCM) action(static_cast<float* const*>(data), frames);
    return STATUS_SUCCESS;
  }

  Action action;
  int failOnCall = 0;
  int calls = 0;
  ULONG sseControlSeen = 0;
  KIRQL irqlSeen = PASSIVE_LEVEL;

 private:
  TestClient(std::vector<ClientCall>* log, int id) : CUnknown(nullptr), log(log), id(id) {}
  std::vector<ClientCall>* log;
  int id;
};
