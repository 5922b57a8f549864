// Result codes the gateway stores in ERRCODE of messages it finishes itself.
#pragma once

#include "platform/hresult.h"

// A message no module took before the send time-out ran out.
inline constexpr HRESULT GATEWAY_E_QUEUE_TIMEOUT = MakeHResult(0xCA000001);
// The status report of a sent message said it was not delivered.
inline constexpr HRESULT GATEWAY_E_NOT_DELIVERED = MakeHResult(0xCA000002);
