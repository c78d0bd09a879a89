/*
 * Matches the simulated library's endpoints to the panel's kind numbers and plugs one in, mapping
 * S/PDIF both ways because the library can report input and output under one kind, told apart by
 * flow.
 */
#include "Endpoints.h"

#include "framework/EndpointKinds.h"

namespace lumet {

namespace {

// The kind the library reports for an endpoint of the panel's kind.
std::int32_t LibraryKind(std::int32_t kind) { return kind == kEndpointSPDIFIn ? kEndpointSPDIFOut : kind; }

}  // namespace

bool IsOfKind(const simql::EndpointInfo& endpoint, std::int32_t kind) {
  const bool capture = endpoint.flow == quenlink::kFlowCapture;
  if (kind == kEndpointSPDIFIn) return capture && (endpoint.kind == kEndpointSPDIFOut || endpoint.kind == kEndpointSPDIFInRCA);
  if (kind == kEndpointSPDIFOut) return !capture && endpoint.kind == kind;
  return endpoint.kind == kind;
}

std::optional<simql::EndpointInfo> FirstOfKind(std::int32_t kind) {
  for (const simql::EndpointInfo& endpoint : simql::Endpoints())
    if (IsOfKind(endpoint, kind)) return endpoint;
  return std::nullopt;
}

std::int32_t Plug(std::int32_t kind) {
  // The match ignores the endpoint's state, so an unplugged one is found here and reused under its
  // old number.
  if (const std::optional<simql::EndpointInfo> endpoint = FirstOfKind(kind)) {
    simql::SetState(endpoint->number, quenlink::kStateActive);
    return endpoint->number;
  }
  simql::EndpointSpec spec;
  spec.kind = LibraryKind(kind);
  // Taken from the panel's kind, since spec.kind no longer tells an S/PDIF input from an output.
  spec.flow = IsRenderKind(kind) ? quenlink::kFlowRender : quenlink::kFlowCapture;
  spec.name = EndpointKindName(kind);
  return simql::Arrive(spec);
}

}  // namespace lumet
