/*
 * Serves one client data request at a time against the database. Handle wraps Serve so that any
 * exception becomes an SMS_ERROR reply. Serve finds the command's route, parses the document, and
 * logs the user on through the throttle and the user table. It then reads the messages, records a
 * changed logon, and calls the command's handler. Handlers fill the reply payload or return a
 * failure code, which Serve turns into an error reply whose text comes from kErrorTexts. Every
 * reply carries the connection's recorded login back. database_failed_ is cleared per request and
 * set by StorageFailure.
 */
#include "gateway/clients/client_requests.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "core/part_capacity.h"
#include "core/phone_number.h"
#include "db/sql_query.h"
#include "gateway/common/gateway_codes.h"
#include "gateway/clients/client_records.h"
#include "platform/clock.h"
#include "platform/utf.h"
#include "session/data_command.h"
#include "session/session_commands.h"

namespace {

constexpr std::string_view kSubsystem = "clients";
// The stored password is this mark followed by what the user types.
constexpr std::string_view kPasswordMark = "*";

struct ErrorText {
  HRESULT code;
  std::u16string_view message;
};

// Room in a reply for the MESSAGES element around the records.
constexpr std::size_t kReplyFrameBytes = 1024;

// What the client is told; an access failure says nothing of which check failed.
constexpr std::array<ErrorText, 10> kErrorTexts{{
    {CLIENT_E_ACCESS_DENIED, u"Access denied: wrong user name or password."},
    {CLIENT_E_LOCKED_OUT, u"Access denied: too many failed logons for this user or from this address; try again later."},
    {CLIENT_E_BAD_REQUEST, u"The request is not a valid MESSAGES document."},
    {CLIENT_E_TOO_MANY_MESSAGES, u"The request holds more messages than the service takes at once."},
    {CLIENT_E_TEXT_TOO_LONG,
     u"A message's text is longer than one part carries: 160 characters, or 70 with a character above U+00FF; "
     u"152 and 67 in a part of a longer message."},
    {CLIENT_E_TOO_MANY_PARTS, u"A message has more parts than the service accepts."},
    {CLIENT_E_NO_PHONE, u"A message has no phone number."},
    {CLIENT_E_BAD_PHONE,
     u"A message's phone is not a number: only a leading '+' and digits are allowed, 16 characters at most."},
    {CLIENT_E_UNKNOWN_COMMAND, u"The service does not serve this command."},
    {CLIENT_E_SERVICE_FAILURE, u"The service could not reach its database; try again later."},
}};

// A code without a text gets the last entry's text, which is the service-failure one.
std::u16string_view ErrorMessage(HRESULT code) {
  const auto found = std::ranges::find(kErrorTexts, code, &ErrorText::code);
  return found != kErrorTexts.end() ? found->message : kErrorTexts.back().message;
}

// Error replies keep the recorded login and have no hold-back unless the caller sets one.
DataReply ErrorReply(HRESULT code, std::u16string recorded_login) {
  DataReply reply{SMS_ERROR, {}, std::move(recorded_login), {}};
  BuildErrorPayload(ErrorMessage(code), code, reply.payload);
  return reply;
}

/// The ids (above 0) of the messages a confirmation names.
std::vector<int64_t> NamedIds(const CSMSList& list) {
  // Ids of 0 or below are dropped; for example, records 5, 0 and 7 give {5, 7}.
  std::vector<int64_t> ids;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.At(i)->id > 0) ids.push_back(list.At(i)->id);
  }
  return ids;
}

/// How a reply without messages goes out.
enum class WhenEmpty {
  kNoPayload,     // "nothing new": the desktop client's receive reply
  kEmptyDocument  // a state list with no entries: the command-line sender prints it, and
                  // waits in vain for a reply without payload
};

/// Sets `payload` to `list` carrying the request's user name and password back, so that a
/// client may confirm with the reply as it is.
HRESULT ListPayload(CSMSList& list, const CSMSList& request, WhenEmpty when_empty,
                    std::vector<std::uint8_t>& payload) {
  // An empty list with kNoPayload leaves the payload empty and succeeds; otherwise even an empty
  // list becomes a document. If saving fails, the payload stays empty.
  payload.clear();
  if (list.Count() == 0 && when_empty == WhenEmpty::kNoPayload) return S_OK;
  list.username = request.username;
  list.usercode = request.usercode;
  std::u16string document;
  const HRESULT saved = list.SaveXml(&document);
  if (SUCCEEDED(saved)) payload = PayloadFromText(document);
  return saved;
}

}  // namespace

DataReply ServiceFailureReply(const DataRequest& request) {
  return ErrorReply(CLIENT_E_SERVICE_FAILURE, request.recorded_login);
}

// The loop always runs over the whole of `given` and never stops at the first difference, so its
// time depends only on given's length. A length difference sets a bit, and bytes past the end of
// `stored` compare against 0. For example, stored "*a" against given "*ab" is unequal.
bool ConstantTimeEqual(std::string_view stored, std::string_view given) {
  unsigned difference = stored.size() == given.size() ? 0u : 1u;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const unsigned char expected = i < stored.size() ? static_cast<unsigned char>(stored[i]) : 0;
    difference |= expected ^ static_cast<unsigned char>(given[i]);
  }
  return difference == 0;
}

ClientRequests::ClientRequests(DbConnection& connection, const RequestLimits& limits, LogonThrottle& throttle,
                               GatewayLog& log)
    : connection_(connection), store_(connection), limits_(limits), throttle_(throttle), log_(log) {}

// A linear search over five routes; any other command yields null.
const ClientRequests::Route* ClientRequests::RouteFor(std::uint16_t command) {
  static constexpr std::array<Route, 5> kRoutes{{
      {SMS_SEND, &ClientRequests::Send},
      {SMS_SEND_STAT, &ClientRequests::SendStat},
      {SMS_SEND_CONFIRM, &ClientRequests::SendConfirm},
      {SMS_RECV, &ClientRequests::Receive},
      {SMS_RECV_CONFIRM, &ClientRequests::ReceiveConfirm},
  }};
  const auto found = std::ranges::find(kRoutes, command, &Route::command);
  return found != kRoutes.end() ? &*found : nullptr;
}

// database_failed_ is reset here so that it reflects only this request.
DataReply ClientRequests::Handle(const DataRequest& request) {
  database_failed_ = false;
  try {
    return Serve(request);
  } catch (...) {
    log_.Error(kSubsystem, "unexpected failure while serving a request");
    return ErrorReply(CLIENT_E_SERVICE_FAILURE, request.recorded_login);
  }
}

// The order matters: the document is parsed before logon, and messages are read only after logon
// succeeds. A refused logon's reply carries the throttle's hold-back.
DataReply ClientRequests::Serve(const DataRequest& request) {
  const Route* route = RouteFor(request.command);
  if (route == nullptr) return ErrorReply(CLIENT_E_UNKNOWN_COMMAND, request.recorded_login);
  RequestDocument document;
  HRESULT result = document.Parse(request.payload);
  if (FAILED(result)) return ErrorReply(result, request.recorded_login);
  int32_t user_id = 0;
  std::chrono::milliseconds hold_back{0};
  result = LogOn(document, request, &user_id, &hold_back);
  if (FAILED(result)) {
    DataReply refused = ErrorReply(result, request.recorded_login);
    refused.hold_back = hold_back;
    return refused;
  }
  CSMSList list;
  result = document.ReadMessages(limits_.max_messages_per_request, list);
  if (FAILED(result)) return ErrorReply(result, request.recorded_login);
  DataReply reply{request.command, {}, request.recorded_login, {}};
  // The logon is written only when the user differs from the one already recorded, so repeated
  // requests by the same user skip the update. If the write fails, the old login is kept.
  if (reply.recorded_login != list.username) {
    result = RecordLogin(user_id);
    if (FAILED(result)) return ErrorReply(result, request.recorded_login);
    reply.recorded_login = list.username;
  }
  result = (this->*route->handler)(Context{list, user_id, reply});
  // A handler failure replies with the new login, so the logon stays recorded even when the
  // command itself fails.
  return SUCCEEDED(result) ? std::move(reply) : ErrorReply(result, reply.recorded_login);
}

// Once the throttle refuses, the database is not read at all. Both denial and lockout count as
// failures and set the hold-back, while a storage failure counts as neither failure nor success.
HRESULT ClientRequests::LogOn(const RequestDocument& document, const DataRequest& request, int32_t* user_id,
                              std::chrono::milliseconds* hold_back) {
  const std::string name = Utf8FromUtf16(document.Username());
  const auto now = SteadyNow();
  const HRESULT result = throttle_.Admits(name, request.peer_address, now)
                             ? Authenticate(name, document.Usercode(), user_id)
                             : CLIENT_E_LOCKED_OUT;
  if (result == CLIENT_E_ACCESS_DENIED || result == CLIENT_E_LOCKED_OUT) {
    LogonVerdict verdict = throttle_.OnFailure(name, request.peer_address, now);
    *hold_back = verdict.delay;
    if (!verdict.log_line.empty()) log_.Warning(kSubsystem, verdict.log_line);
  } else if (SUCCEEDED(result)) {
    throttle_.OnSuccess(name, request.peer_address, now);
  }
  return result;
}

// A database error becomes a service failure, not a denial. Unknown, mismatched and disabled users
// all get the same code after the same comparison.
HRESULT ClientRequests::Authenticate(const std::string& name, std::u16string_view usercode, int32_t* user_id) {
  SqlQuery query(connection_, "SELECT ID, PASSWORD, ENABLED FROM SMS_USERS WHERE NAME=:pName");
  query.BindText(":pName", name);
  DbError error;
  if (!query.Exec(&error)) return StorageFailure("reading the user", error);
  const bool found = query.Next();
  // An unknown user costs the same comparison as a known one.
  const std::string stored = found ? query.Text("PASSWORD") : std::string();
  const std::string given = std::string(kPasswordMark) + Utf8FromUtf16(usercode);
  const bool matches = ConstantTimeEqual(stored, given);
  if (!found || !matches || !query.Bool("ENABLED")) return CLIENT_E_ACCESS_DENIED;
  *user_id = query.Int("ID");
  return S_OK;
}

HRESULT ClientRequests::RecordLogin(int32_t user_id) {
  SqlQuery update(connection_, "UPDATE SMS_USERS SET LAST_LOGIN=:pTime WHERE ID=:pID");
  update.BindDateTime(":pTime", LocalDayCountNow()).BindInt(":pID", user_id);
  DbError error;
  return update.Exec(&error) ? S_OK : StorageFailure("recording the logon", error);
}

HRESULT ClientRequests::StorageFailure(std::string_view what, const DbError& error) {
  database_failed_ = true;
  log_.Error(kSubsystem, std::string(what) + " failed: " + DatabaseErrorText(error));
  return CLIENT_E_SERVICE_FAILURE;
}

// Checks each record in order: the phone is not blank, the phone is valid, the text fits one part
// (with less room when group_count is nonzero), and the part count per phone and group id is
// within limits. The first failing record decides the code. For example, with a limit of 4, the
// fifth record sharing a phone and group id fails.
HRESULT ClientRequests::CheckParts(const CSMSList& list) const {
  std::map<std::pair<std::u16string, std::uint8_t>, int32_t> parts;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const CSMSMessage& message = *list.At(i);
    if (TrimBlanks(Utf8FromUtf16(message.phone)).empty()) return CLIENT_E_NO_PHONE;
    if (!IsPhoneNumber(message.phone)) return CLIENT_E_BAD_PHONE;
    // Each record is one part as the client cut it; a device would cut a longer text short.
    if (message.sms_text.size() > PartCapacity(message.sms_text, message.group_count != 0))
      return CLIENT_E_TEXT_TOO_LONG;
    if (message.group_count == 0) continue;
    // One text to several phones shares its group id; each phone's parts count alone.
    const int32_t count = ++parts[{message.phone, message.group_id}];
    if (message.group_count > limits_.max_parts_per_message || count > limits_.max_parts_per_message)
      return CLIENT_E_TOO_MANY_PARTS;
  }
  return S_OK;
}

HRESULT ClientRequests::Send(const Context& context) {
  const HRESULT checked = CheckParts(context.list);
  if (FAILED(checked)) return checked;
  // An empty list succeeds without touching the database.
  if (context.list.Count() == 0) return S_OK;
  std::vector<OutgoingMessage> messages;
  messages.reserve(context.list.Count());
  for (std::size_t i = 0; i < context.list.Count(); ++i) {
    messages.push_back(SubmittedMessage(*context.list.At(i), context.user_id));
  }
  DbError error;
  // All messages of the request are enqueued in a single call.
  if (!store_.Enqueue(messages, &error)) return StorageFailure("queueing messages", error);
  log_.Debug(kSubsystem, "user " + std::to_string(context.user_id) + " queued " +
                             std::to_string(messages.size()) + " messages");
  return S_OK;
}

// Adds the UTF-16 byte size of the record's XML to the running total. A record whose XML cannot be
// written counts as not fitting and adds nothing. For example, with a limit of 4000, a total
// starting at 1024 and records of 1200 bytes give 2224, 3424, 4624, so the third record stops the
// list.
bool ClientRequests::FitsReply(const CSMSMessage& record, std::size_t* reply_bytes) const {
  std::u16string text;
  if (FAILED(record.WriteXmlText(u"MESSAGE", text))) return false;
  *reply_bytes += text.size() * sizeof(char16_t);
  return *reply_bytes <= limits_.max_reply_bytes;
}

HRESULT ClientRequests::SendStat(const Context& context) {
  std::vector<OutgoingMessage> messages;
  DbError error;
  // At most max_reply_messages rows are loaded before any byte limit is applied.
  if (!store_.LoadUserState(context.user_id, static_cast<int>(limits_.max_reply_messages), &messages, &error))
    return StorageFailure("reading states", error);
  CSMSList reply;
  std::size_t reply_bytes = kReplyFrameBytes;
  for (const OutgoingMessage& message : messages) {
    std::unique_ptr<CSMSMessage> record = StateRecord(message);
    // The first record goes out whatever its size, so that a client always makes progress.
    if (!FitsReply(*record, &reply_bytes) && reply.Count() > 0) break;
    reply.Add(std::move(record));
  }
  // A state reply is always a document, even with no entries.
  return ListPayload(reply, context.list, WhenEmpty::kEmptyDocument, context.reply.payload);
}

HRESULT ClientRequests::SendConfirm(const Context& context) {
  DbError error;
  const std::vector<int64_t> ids = NamedIds(context.list);
  // Only the named positive ids of this user are confirmed.
  if (!store_.ConfirmFinished(context.user_id, ids, &error)) return StorageFailure("confirming states", error);
  return S_OK;
}

HRESULT ClientRequests::Receive(const Context& context) {
  std::vector<IncomingMessage> messages;
  DbError error;
  if (!store_.LoadUserIncoming(context.user_id, static_cast<int>(limits_.max_reply_messages), &messages, &error))
    return StorageFailure("reading received messages", error);
  CSMSList reply;
  std::size_t reply_bytes = kReplyFrameBytes;
  for (const IncomingMessage& message : messages) {
    std::unique_ptr<CSMSMessage> record = DeliveredRecord(message, context.user_id);
    if (!FitsReply(*record, &reply_bytes) && reply.Count() > 0) break;
    reply.Add(std::move(record));
  }
  // With no received messages, the reply goes out without payload.
  return ListPayload(reply, context.list, WhenEmpty::kNoPayload, context.reply.payload);
}

HRESULT ClientRequests::ReceiveConfirm(const Context& context) {
  DbError error;
  const std::vector<int64_t> ids = NamedIds(context.list);
  if (!store_.ConfirmIncoming(context.user_id, ids, &error))
    return StorageFailure("confirming received messages", error);
  return S_OK;
}
