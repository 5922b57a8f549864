// The client access service on loopback, in this process, with no devices, over a fresh
// database holding one sending user; and the well-behaved client's way of sending to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/gateway_bench_support.h"
#include "core/sms_list.h"
#include "gateway/clients/client_service.h"
#include "testsupport/client_test_peer.h"

namespace gateway_bench {

/// The user the well-behaved clients send as.
inline const SessionCredentials kSender{u"bench", u"pw"};

/// A MESSAGES document holding one message.
inline std::u16string OneMessageDocument() {
  CSMSList list;
  auto message = std::make_unique<CSMSMessage>();
  message->phone = u"+79161234567";
  message->sms_text = u"Benchmark message through the client service";
  list.Add(std::move(message));
  std::u16string document;
  list.SaveXml(&document);
  return document;
}

/// A fresh database with the sending user, and the client service over it on a free port.
/// Every setting but the connection cap keeps its documented default.
class ServedGateway {
 public:
  /// Starts the service; throws std::runtime_error when it cannot.
  ServedGateway(DbEngine engine, std::size_t max_connections) : database_(engine) {
    Execute(database_.Db(), "INSERT INTO SMS_USERS (NAME,PASSWORD,ENABLED) VALUES ('bench','*pw',1)");
    ClientServiceSettings settings;
    settings.listen_address = "127.0.0.1";
    settings.port = 0;
    settings.max_connections = max_connections;
    service_ = std::make_unique<ClientService>(settings, database_.Settings(), log_);
    if (FAILED(service_->Start())) throw std::runtime_error("the client service did not start");
  }

  /// A client that went through the connection procedure; throws when it could not. The
  /// first ones come from 127.0.0.1, and each further address takes as many as the service
  /// lets one address open, so that many clients are not refused as a flood from one machine.
  std::unique_ptr<TestClient> Connect() {
    const std::size_t address = 1 + connected_++ / ClientServiceSettings{}.max_connections_per_address;
    const std::string source = "127.0.0." + std::to_string(address);
    auto client = std::make_unique<TestClient>(service_->Port(), source.c_str());
    if (!client->Connected() || !client->Handshake()) throw std::runtime_error("no session with the service");
    return client;
  }

  std::uint16_t Port() const { return service_->Port(); }
  /// The database the service stores into, for users a benchmark adds.
  BenchDatabase& Database() { return database_; }

 private:
  BenchDatabase database_;
  std::size_t connected_ = 0;
  GatewayLog log_;  // warnings and errors only, to standard error
  std::unique_ptr<ClientService> service_;
};

/// Sends `count` one-message SMS_SEND requests as kSender, each after the reply to the one
/// before; returns how many the service accepted.
inline int SendOneByOne(TestClient& client, std::u16string_view document, int count) {
  int accepted = 0;
  for (int i = 0; i < count; ++i) {
    Packet reply;
    if (!client.Ask(SMS_SEND, document, kSender, reply)) break;
    if (reply.header.Command == SMS_SEND) ++accepted;
  }
  return accepted;
}

}  // namespace gateway_bench
