// The system's own result codes, one name per code. Platform codes (E_FAIL, ...) are in
// platform/hresult.h.
#pragma once

#include "platform/hresult.h"

// General.
inline constexpr HRESULT SMS_E_UNEXPECTED = MakeHResult(0xC5000001);     // caught while a method ran
inline constexpr HRESULT SMS_E_ERROR_CAPTION = MakeHResult(0xC5000002);  // caption of error boxes
inline constexpr HRESULT SMS_E_LAST_ERROR = MakeHResult(0xC5000003);     // the component's last-error text

// Configuration.
inline constexpr HRESULT SMS_E_CONFIG_MISSING = MakeHResult(0xC6000001);  // a required setting is missing

// Links and devices.
inline constexpr HRESULT SMS_E_PORT_ACCESS = MakeHResult(0xC7000004);      // port exists, cannot be opened
inline constexpr HRESULT SMS_E_DEVICE_INIT = MakeHResult(0xC7000005);      // initialisation step failed
inline constexpr HRESULT SMS_E_DEVICE_LOGIN = MakeHResult(0xC7000006);     // login to the device failed
inline constexpr HRESULT SMS_E_NO_PORT = MakeHResult(0xC7000007);          // configuration has no port
inline constexpr HRESULT SMS_E_BAD_CONFIG = MakeHResult(0xC7000008);       // configuration unusable
inline constexpr HRESULT SMS_E_NO_ANSWER = MakeHResult(0xC7000009);        // device does not identify itself
inline constexpr HRESULT SMS_E_NOT_CONNECTED = MakeHResult(0xC700000A);    // not connected; port missing
inline constexpr HRESULT SMS_E_SEND_DEFAULT = MakeHResult(0xC700000B);     // frame's default for sending
inline constexpr HRESULT SMS_E_RECEIVE_DEFAULT = MakeHResult(0xC700000C);  // frame's default for receiving
inline constexpr HRESULT SMS_E_FORMAT_SETUP = MakeHResult(0xC700000D);     // format set-up refused
inline constexpr HRESULT SMS_E_TRANSFER_ERRORS = MakeHResult(0xC7000012);  // too many transfer errors
inline constexpr HRESULT SMS_E_TRANSFER_END = MakeHResult(0xC7000013);     // transfer did not end properly
inline constexpr HRESULT SMS_E_TIMEOUT = MakeHResult(0xC7000014);          // no complete answer in time
inline constexpr HRESULT SMS_E_DEVICE_ERROR_BASE = MakeHResult(0xC7010000);

/// The code for a device's own error number n ("ERROR: n" in an answer).
constexpr HRESULT DeviceErrorCode(std::uint32_t n) {
  return MakeHResult(0xC7010000u | (n & 0xFFFFu));
}

// Actions.
inline constexpr HRESULT SMS_E_ACTION_TIMEOUT = MakeHResult(0xC8100001);  // program overran and was stopped
inline constexpr HRESULT SMS_E_NO_MESSAGE = MakeHResult(0xC8100002);      // no message given to an action

// Messages.
inline constexpr HRESULT SMS_E_NOT_SENT = MakeHResult(0xC9000002);      // default outcome of a send attempt
inline constexpr HRESULT SMS_E_NOT_DELETED = MakeHResult(0xC9000003);   // not deleted from the device
inline constexpr HRESULT SMS_E_XML = MakeHResult(0xC9000009);           // batch to or from XML failed
inline constexpr HRESULT SMS_E_EMPTY_LIST = MakeHResult(0xC900000B);    // no message where one is needed
inline constexpr HRESULT SMS_E_BAD_PHONE = MakeHResult(0xC900000C);     // destination is not a phone number

// Success-class code stored in a received record whose PDU failed to decode.
inline constexpr HRESULT SMS_S_UNDECODED = MakeHResult(0x07000016);
