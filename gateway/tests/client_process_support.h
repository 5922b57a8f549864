// What the client-side process tests share: a gateway bed whose service is started without
// devices, session clients that speak to it as a user, and TelvanePush run as a program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/sms_list.h"
#include "testsupport/client_test_peer.h"
#include "testsupport/gateway_process.h"
#include "platform/utf.h"
#include "testsupport/run_process.h"

namespace gateway_test {

/// The administrator as a session client names itself.
inline SessionCredentials Administrator() { return {u"SMS", Utf16FromUtf8(kAdminPassword)}; }

/// A MESSAGES document with one message of `text` to each of `phones`.
inline std::u16string MessagesTo(const std::vector<std::string>& phones,
                                 const std::u16string& text = u"hello") {
  CSMSList list;
  for (const std::string& phone : phones) {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = Utf16FromUtf8(phone);
    message->sms_text = text;
    list.Add(std::move(message));
  }
  std::u16string document;
  EXPECT_EQ(list.SaveXml(&document), S_OK);
  return document;
}

/// The phones of every message of `list`.
inline std::multiset<std::string> PhonesOf(const CSMSList& list) {
  std::multiset<std::string> phones;
  for (std::size_t i = 0; i < list.Count(); ++i) phones.insert(Utf8FromUtf16(list.At(i)->phone));
  return phones;
}

/// Asks for `user`'s message states on `client` and reads the reply into `states`. False
/// when no SMS_SEND_STAT reply with a readable list came.
inline bool AskStates(TestClient& client, const SessionCredentials& user, CSMSList& states) {
  Packet reply;
  return client.Ask(SMS_SEND_STAT, u"", user, reply) && reply.header.Command == SMS_SEND_STAT &&
         SUCCEEDED(ReadListPayload(reply.payload, states));
}

/// Sends `document` for `user` on `client`; true when the service acknowledged it with an
/// SMS_SEND reply (not SMS_ERROR).
inline bool SendAccepted(TestClient& client, const std::u16string& document, const SessionCredentials& user) {
  Packet reply;
  return client.Ask(SMS_SEND, document, user, reply) && reply.header.Command == SMS_SEND;
}

/// A bed with its database prepared and the gateway running without devices; TelvanePush
/// runs through a link in the bed's folder so that no .ini file of the build tree reaches it.
class ClientProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bed_.Prepare()) << bed_.Problem();
    std::filesystem::create_symlink(TELVANE_PUSH_PROGRAM, push_program_);
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- gateway log ---\n" << bed_.GatewayLog();
  }

  void StartGateway() { ASSERT_TRUE(bed_.StartGateway()) << bed_.Problem(); }

  std::uint16_t Port() const { return static_cast<std::uint16_t>(bed_.ClientPort()); }

  /// A session client that went through the connection procedure.
  std::unique_ptr<TestClient> Connected() {
    auto client = std::make_unique<TestClient>(Port());
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(client->Handshake());
    return client;
  }

  /// Adds user `name` with `password` by the gateway's add-user command; its ID.
  int AddUser(const std::string& name, const std::string& password) {
    const ProcessResult added =
        bed_.Gateway({"add-user", "--dsn", bed_.DataSource(), "--name", name}, password + "\n");
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    const auto at = added.out.find("(ID ");
    return at == std::string::npos ? 0 : std::atoi(added.out.c_str() + at + 4);
  }

  /// Runs TelvanePush with `args` (the command first) against the bed's gateway as `user`.
  ProcessResult Push(std::vector<std::string> args, const std::string& user = "SMS",
                     const std::string& password = kAdminPassword) const {
    args.insert(args.begin(), push_program_.string());
    args.insert(args.end(), {"/S=127.0.0.1:" + std::to_string(Port()), "/U=" + user, "/P=" + password});
    return RunProcess(args);
  }

  GatewayBed bed_;
  std::filesystem::path push_program_ = bed_.Dir() / "TelvanePush";
};

}  // namespace gateway_test
