// Result codes of the gateway: what it stores in ERRCODE of messages it finishes itself,
// and what its client service answers refused requests with.
#pragma once

#include "platform/hresult.h"

// A message no module took before the send time-out ran out.
inline constexpr HRESULT GATEWAY_E_QUEUE_TIMEOUT = MakeHResult(0xCA000001);
// The status report of a sent message said it was not delivered.
inline constexpr HRESULT GATEWAY_E_NOT_DELIVERED = MakeHResult(0xCA000002);
// Taken from the submit table with a destination that is not a phone number (see
// core/phone_number.h): finished at once, never queued.
inline constexpr HRESULT GATEWAY_E_BAD_PHONE = MakeHResult(0xCA000003);

// What the client access service answers SMS_ERROR with; the reply carries its own text.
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
// A message whose phone is not a number (see core/phone_number.h).
inline constexpr HRESULT CLIENT_E_BAD_PHONE = MakeHResult(0xCA000107);
// A MESSAGE text longer than one part carries (see core/part_capacity.h).
inline constexpr HRESULT CLIENT_E_TEXT_TOO_LONG = MakeHResult(0xCA000108);
// A request with more MESSAGE elements than the service takes at once.
inline constexpr HRESULT CLIENT_E_TOO_MANY_MESSAGES = MakeHResult(0xCA000109);
// Too many failed logons for this user name or from this address: refused unchecked for a while.
inline constexpr HRESULT CLIENT_E_LOCKED_OUT = MakeHResult(0xCA00010A);
