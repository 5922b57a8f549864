// Result codes the client access service answers SMS_ERROR with, in the gateway's family.
#pragma once

#include "platform/hresult.h"

// Unknown user, wrong password or disabled account: one code for all three.
inline constexpr HRESULT CLIENT_E_ACCESS_DENIED = MakeHResult(0xCA000101);
// The payload is not a MESSAGES document.
inline constexpr HRESULT CLIENT_E_BAD_REQUEST = MakeHResult(0xCA000102);
// A message was cut into more parts than SMSSendMaxPartMsg allows.
inline constexpr HRESULT CLIENT_E_TOO_MANY_PARTS = MakeHResult(0xCA000103);
// A message without a phone number.
inline constexpr HRESULT CLIENT_E_NO_PHONE = MakeHResult(0xCA000104);
// A data command the service does not serve.
inline constexpr HRESULT CLIENT_E_UNKNOWN_COMMAND = MakeHResult(0xCA000105);
// The database failed while the request was served; nothing of it was stored.
inline constexpr HRESULT CLIENT_E_SERVICE_FAILURE = MakeHResult(0xCA000106);
