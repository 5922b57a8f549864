// Sending one message: PDU mode, AT+CMGS with the TPDU length, the ">" prompt, the PDU and
// Ctrl-Z, then the device's verdict.
#include <string>

#include "atphone/at_phone.h"
#include "atphone/link_answer.h"
#include "atphone/send_answer.h"
#include "core/pdu_codec.h"
#include "core/phone_number.h"
#include "core/printable_text.h"
#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/codepage.h"

namespace {

constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = 0x1A;
constexpr std::int32_t kProcessFinished = 2;  // the send attempt has ended

}  // namespace

HRESULT CATPhone::SendMessage(LONG, CSMSMessage& message) {
  CSMSLink& link = *Link();
  // The ">" prompt is followed by a space, not by LF: no terminator while it is awaited.
  link.SetTerminator(0);
  const HRESULT outcome = SendAttempt(link, message);
  link.SetTerminator(kLineFeed);
  message.errcode = outcome;
  return outcome == S_OK ? S_OK : S_FALSE;
}

HRESULT CATPhone::SendAttempt(CSMSLink& link, CSMSMessage& message) {
  // The gateway checks numbers before it queues them, but other hosts of the plug-in may
  // not: a control character in the number would reach the device after the prompt, where
  // ESC ends the PDU and the rest runs as a command line.
  if (!IsPhoneNumber(message.phone)) {
    link.Log(SMS_E_BAD_PHONE, true, "not sent to \"%s\"",
             WideToMultiByte(CP_ACP, PrintableText(message.phone)).c_str());
    message.process = kProcessFinished;  // no retry can make it a number
    return SMS_E_BAD_PHONE;
  }
  std::string pdu;
  int tpdu_length = 0;
  if (FAILED(BuildSubmitPdu(message, &pdu, &tpdu_length))) return SMS_E_NOT_SENT;
  if (!Ask("AT+CMGF=0", "OK")) return SMS_E_NOT_SENT;
  // The link adds its own CR, so the device sees two.
  const std::string submit = "AT+CMGS=" + std::to_string(tpdu_length) + "\r";
  if (!Ask(submit.c_str(), ">")) return SMS_E_NOT_SENT;
  pdu += kCtrlZ;
  if (link.SendRaw(pdu.data(), pdu.size()) != S_OK) return SMS_E_NOT_SENT;
  return AwaitVerdict(link, message);
}

HRESULT CATPhone::AwaitVerdict(CSMSLink& link, CSMSMessage& message) {
  const auto start = SteadyNow();
  for (;;) {
    if (FAILED(link.ReceiveAnswer(0))) return SMS_E_NOT_SENT;
    if (const std::optional<SendVerdict> verdict = JudgeSendAnswer(WholeAnswer(link))) {
      message.process = kProcessFinished;
      if (verdict->reference) {
        // The log shows what the device said; the record's handle holds only 8 bits.
        link.Log(S_OK, true, "MR=%u", static_cast<unsigned>(*verdict->reference));
        message.handle = static_cast<std::uint8_t>(*verdict->reference & 0xFFu);
      }
      return verdict->outcome;
    }
    if (SteadyNow() - start > send_wait) {
      message.process = kProcessFinished;
      return SMS_E_TIMEOUT;
    }
  }
}
