/*
 * Holds the simulated modem's state and carries out its message operations, logging each one as a
 * JSON event. BeginPdu records the purpose and length of the PDU to come, and FinishPdu hands the
 * hex text either to Submit or to StoreSubmit. Submit checks the fault options and the PDU before
 * giving out a reference. StoreSubmit writes the PDU to the write memory. Requested status reports
 * wait in pending_reports_ until StoreDueReports stores them in the read memory.
 */
#include "sim/gsm_modem.h"

#include <algorithm>

#include "sim/pdu_reader.h"

namespace {

constexpr std::string_view kCodingNames[] = {"gsm7", "8bit", "ucs2"};

// Indexes kCodingNames by the enumerator's integer value, so the names must stay in the same order
// as the enumerators.
std::string_view CodingName(UserDataCoding coding) {
  return kCodingNames[static_cast<int>(coding)];
}

}  // namespace

GsmModem::GsmModem(const SimOptions& options, JsonLog& log)
    : initial_echo_(options.echo),
      sim_memory_(static_cast<std::size_t>(options.memory_size)),
      phone_memory_(static_cast<std::size_t>(options.memory_size)),
      faults_(options.faults),
      fail_submits_left_(options.faults.fail_submits),
      report_delay_(options.report_delay),
      log_(log),
      next_reference_(options.first_reference) {
  settings_.echo = initial_echo_;
}

void GsmModem::ResetSettings() {
  settings_ = GsmSettings{};
  // Echo goes back to the value from the options, not to the struct's default of true.
  settings_.echo = initial_echo_;
}

AtReply GsmModem::BeginPdu(PduPurpose purpose, int tpdu_length) {
  if (faults_.no_prompt) return SilentReply();
  awaiting_pdu_ = true;
  pdu_purpose_ = purpose;
  pdu_length_ = tpdu_length;
  return PromptReply();
}

AtReply GsmModem::FinishPdu(std::string_view hex) {
  // The flag is cleared before answering, so every outcome, including a refusal, leaves the modem
  // out of PDU mode.
  awaiting_pdu_ = false;
  return pdu_purpose_ == PduPurpose::kSend ? Submit(hex) : StoreSubmit(hex);
}

AtReply GsmModem::CancelPdu() {
  awaiting_pdu_ = false;
  return OkReply();
}

void GsmModem::LogRefused(std::string_view hex, std::string_view reason) {
  log_.Write("submit_refused", {{"reason", reason}, {"pdu", hex}});
}

// Why the submit in `hex` is refused, by the faults first; empty when it is not.
std::string_view GsmModem::Refusal(std::string_view hex) {
  // The fault options are checked before decoding, so with silent-after-pdu or error-after-pdu
  // set, even a well-formed PDU is refused. tpdu_octets excludes the service-centre part, so it
  // can be compared with the length given to BeginPdu.
  if (faults_.silent_after_pdu) return "silent-after-pdu";
  if (faults_.error_after_pdu) return "error-after-pdu";
  if (fail_submits_left_ > 0) return "fail-submits";
  const auto submit = DecodeSubmitPdu(hex);
  if (!submit || static_cast<int>(submit->tpdu_octets) != pdu_length_) return "invalid-pdu";
  return {};
}

AtReply GsmModem::Submit(std::string_view hex) {
  const std::string_view refusal = Refusal(hex);
  if (!refusal.empty()) {
    LogRefused(hex, refusal);
    if (refusal == "silent-after-pdu") return SilentReply();
    if (refusal == "error-after-pdu") return ErrorReply();
    if (refusal == "fail-submits") {
      // Only this case uses up a count: with fail-submits at 2 and no other fault set, the first
      // two submits fail and the third is decoded normally.
      --fail_submits_left_;
      return CmsErrorReply(kCmsUnknownError);
    }
    return CmsErrorReply(kCmsInvalidPduParameter);
  }
  const DecodedSubmit submit = *DecodeSubmitPdu(hex);
  // The reference is eight bits wide, so after 255 it wraps to 0.
  const std::uint8_t reference = next_reference_++;
  log_.Write("submit_accepted",
             {{"reference", static_cast<long long>(reference)}, {"number", std::string_view(submit.number)},
              {"text", std::string_view(submit.text)}, {"coding", CodingName(submit.coding)},
              {"status_report", submit.status_report_requested}, {"pdu", hex}});
  if (submit.status_report_requested)
    pending_reports_.push_back({Clock::now() + report_delay_, reference, submit.number});
  return OkReply({"+CMGS: " + std::to_string(reference)});
}

AtReply GsmModem::StoreSubmit(std::string_view hex) {
  const auto submit = DecodeSubmitPdu(hex);
  if (!submit || static_cast<int>(submit->tpdu_octets) != pdu_length_)
    return CmsErrorReply(kCmsInvalidPduParameter);
  const auto index = write_memory().Store({SmsStatus::kStoredUnsent, {std::string(hex), pdu_length_}});
  if (!index) return CmsErrorReply(kCmsMemoryFull);
  log_.Write("message_stored", {{"index", static_cast<long long>(*index)}, {"kind", "submit"},
                                {"number", std::string_view(submit->number)},
                                {"text", std::string_view(submit->text)}, {"pdu", hex}});
  return OkReply({"+CMGW: " + std::to_string(*index)});
}

void GsmModem::StoreDueReports(Clock::time_point now) {
  // Reports are queued in acceptance order with one fixed delay on a steady clock, so due times
  // never decrease and the loop can stop at the first report not yet due. When the memory fills,
  // the remaining reports stay queued for a later call.
  while (!pending_reports_.empty() && pending_reports_.front().due <= now && memory().Free() > 0) {
    const PendingReport report = pending_reports_.front();
    pending_reports_.erase(pending_reports_.begin());
    const SmsTimestamp time = TimestampNow();
    const auto pdu = BuildStatusReportPdu(settings_.service_centre, report.reference,
                                          report.recipient, time, time, kStatusDelivered);
    if (!pdu) continue;  // a recipient that is no number gets no report
    // The loop condition checked that Free() is above 0, so Store has a slot and the index is
    // present.
    const auto index = memory().Store({SmsStatus::kReceivedUnread, *pdu});
    log_.Write("message_stored", {{"index", static_cast<long long>(*index)}, {"kind", "status_report"},
                                  {"reference", static_cast<long long>(report.reference)},
                                  {"number", std::string_view(report.recipient)},
                                  {"pdu", std::string_view(pdu->hex)}});
  }
}

bool GsmModem::StoreIncoming(const SpoolMessage& message, std::string_view source) {
  // Checking room for every part first makes the store all or nothing: a three-part message with
  // two free slots stores none of its parts.
  if (memory().Free() < message.pdus.size()) return false;
  for (const StoredPdu& pdu : message.pdus) {
    const auto index = memory().Store({SmsStatus::kReceivedUnread, pdu});
    log_.Write("message_stored", {{"index", static_cast<long long>(*index)}, {"kind", "deliver"},
                                  {"number", std::string_view(message.sender)},
                                  {"text", std::string_view(message.text)},
                                  {"source", source}, {"pdu", std::string_view(pdu.hex)}});
  }
  return true;
}

bool GsmModem::DeleteMessage(int index) {
  if (!memory().Delete(index)) return false;
  log_.Write("message_deleted", {{"index", static_cast<long long>(index)}});
  return true;
}
