// The client access service on a free port of 127.0.0.1 over a fresh database with the user
// "web" (password "x") and "other" ("y"), short timers, and the log collected for the test to read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/clients/client_service.h"
#include "platform/utf.h"
#include "testsupport/client_test_peer.h"
#include "testsupport/message_test_database.h"

namespace client_service_test {

using namespace std::chrono_literals;

constexpr int32_t kWeb = 2;
const SessionCredentials kWebUser{u"web", u"x"};
const SessionCredentials kOtherUser{u"other", u"y"};

/// A MESSAGES document with one message per phone, each `text`.
inline std::u16string Messages(int count, const std::u16string& text = u"hello") {
  CSMSList list;
  for (int i = 0; i < count; ++i) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = u"+7901" + Utf16FromUtf8(std::to_string(i));
    message->sms_text = text;
    list.Add(std::move(message));
  }
  std::u16string document;
  EXPECT_EQ(list.SaveXml(&document), S_OK);
  return document;
}

class ClientServiceTest : public MessageDatabaseTest {
 protected:
  void SetUp() override {
    SetupDatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    CreateMessageTables({{"web", "x", true}, {"other", "y", true}});
    if (HasFatalFailure()) return;
    settings_.port = 0;
    settings_.listen_address = "127.0.0.1";
    settings_.request_workers = 2;
    settings_.connection.start_timeout = 300ms;
    settings_.connection.receive_timeout = 300ms;
    settings_.connection.send_timeout = 2s;
    settings_.connection.ack_timeout = 2s;
    settings_.connection.idle_timeout = 30s;
    settings_.logon_throttle.first_delay = 20ms;
    settings_.logon_throttle.max_delay = 80ms;
  }

  void TearDown() override { service_.reset(); }

  /// Starts the service with the fixture's settings as the test changed them.
  void StartService() {
    service_ = std::make_unique<ClientService>(settings_, Settings(), log_);
    ASSERT_EQ(service_->Start(), S_OK);
  }

  std::uint16_t Port() const { return service_->Port(); }

  /// A client that went through the connection procedure.
  std::unique_ptr<TestClient> Connected() {
    auto client = std::make_unique<TestClient>(Port());
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(client->Handshake());
    return client;
  }

  /// Asks `client` for the user's states and returns how many messages the reply listed.
  std::size_t StateCount(TestClient& client) {
    Packet reply;
    CSMSList states;
    EXPECT_TRUE(client.Ask(SMS_SEND_STAT, u"", kWebUser, reply));
    EXPECT_EQ(reply.header.Command, SMS_SEND_STAT);
    EXPECT_TRUE(SUCCEEDED(ReadListPayload(reply.payload, states)));
    return states.Count();
  }

  std::vector<std::string> LogLines() {
    std::lock_guard guard(log_lock_);
    return lines_;
  }

  ClientServiceSettings settings_;
  std::mutex log_lock_;
  std::vector<std::string> lines_;
  GatewayLog log_{kLogLevelAll, [this](std::string_view line) {
                    std::lock_guard guard(log_lock_);
                    lines_.emplace_back(line);
                  }};
  std::unique_ptr<ClientService> service_;
};

}  // namespace client_service_test
