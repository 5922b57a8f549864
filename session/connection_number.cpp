/*
 * Packs and unpacks the six-byte CMD_CONNECTION_NO payload: a four-byte little-endian connection
 * number, then the kernel major and minor bytes.
 */
#include "session/connection_number.h"

#include "session/le_bytes.h"

std::array<std::uint8_t, kConnectionNoPayloadSize> EncodeConnectionNo(const ConnectionNoPayload& value) {
  std::array<std::uint8_t, kConnectionNoPayloadSize> bytes{};
  LeWriter w(bytes);
  // For example, connection number 0x01020304 is written as bytes 04 03 02 01.
  w.U32(value.ConnectionNumber);
  w.U8(value.KernelMajor);
  w.U8(value.KernelMinor);
  return bytes;
}

HRESULT DecodeConnectionNo(std::span<const std::uint8_t> payload, ConnectionNoPayload& value) {
  // Longer payloads are accepted, and only their first six bytes are read.
  if (payload.size() < kConnectionNoPayloadSize) return E_INVALIDARG;
  LeReader r(payload);
  value.ConnectionNumber = r.U32();
  value.KernelMajor = r.U8();
  value.KernelMinor = r.U8();
  return S_OK;
}
