// The six data commands of the client access service: authentication against SMS_USERS and
// the handlers, on the durable message tables. One object per worker thread, on that
// thread's own database connection; nothing is opened per request.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/sms_list.h"
#include "db/db_connection.h"
#include "gateway/clients/client_connection.h"
#include "gateway/clients/logon_throttle.h"
#include "gateway/clients/request_document.h"
#include "gateway/common/gateway_log.h"
#include "gateway/store/message_store.h"
#include "platform/hresult.h"

/// What one request may ask for and one reply may hold.
struct RequestLimits {
  int32_t max_parts_per_message = 5;      // SMSSendMaxPartMsg
  std::size_t max_reply_messages = 1000;  // a stat or receive reply; the rest come after confirmation
  std::size_t max_reply_bytes = std::size_t{2} << 20;  // the same reply's texts, roughly
  std::size_t max_messages_per_request = 10000;        // MESSAGE elements of one request
};

/// Whether `stored` equals `given`, in a time that depends only on the length of `given`.
bool ConstantTimeEqual(std::string_view stored, std::string_view given);

/// The SMS_ERROR reply to `request` when the service cannot reach its database.
DataReply ServiceFailureReply(const DataRequest& request);

class ClientRequests {
 public:
  /// Serves requests on `connection`, which belongs to the calling thread; counts failed
  /// logons in `throttle`, shared by all workers; logs to `log`.
  ClientRequests(DbConnection& connection, const RequestLimits& limits, LogonThrottle& throttle, GatewayLog& log);

  /// Answers `request`: the reply of its command, or SMS_ERROR with an ERROR element. Every
  /// request is authenticated first, from its document's header alone: no message record is
  /// built for a stranger. The user's LAST_LOGIN is written once per connection
  /// (`recorded_login` carries which user that was). A failed logon's reply says how long to
  /// hold it back. Never throws.
  DataReply Handle(const DataRequest& request);

  /// Whether the last Handle failed on the database (its connection may be gone).
  bool DatabaseFailed() const { return database_failed_; }

 private:
  struct Context {
    const CSMSList& list;
    int32_t user_id;
    DataReply& reply;
  };
  using Handler = HRESULT (ClientRequests::*)(const Context& context);
  struct Route {
    std::uint16_t command;
    Handler handler;
  };
  static const Route* RouteFor(std::uint16_t command);

  DataReply Serve(const DataRequest& request);
  HRESULT LogOn(const RequestDocument& document, const DataRequest& request, int32_t* user_id,
                std::chrono::milliseconds* hold_back);
  HRESULT Authenticate(const std::string& name, std::u16string_view usercode, int32_t* user_id);
  HRESULT RecordLogin(int32_t user_id);
  HRESULT Send(const Context& context);
  HRESULT SendStat(const Context& context);
  HRESULT SendConfirm(const Context& context);
  HRESULT Receive(const Context& context);
  HRESULT ReceiveConfirm(const Context& context);
  HRESULT CheckParts(const CSMSList& list) const;
  bool FitsReply(const CSMSMessage& record, std::size_t* reply_bytes) const;
  HRESULT StorageFailure(std::string_view what, const DbError& error);

  DbConnection& connection_;
  MessageStore store_;
  RequestLimits limits_;
  LogonThrottle& throttle_;
  GatewayLog& log_;
  bool database_failed_ = false;
};
