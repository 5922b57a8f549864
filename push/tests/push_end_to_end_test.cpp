// The sender as a real process against a stand-in service in this test process: the
// command line, the conversation on the wire, what it prints and its exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/result_codes.h"
#include "core/text_file.h"
#include "platform/result_text.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"
#include "push/push_texts.h"
#include "session/data_command.h"
#include "testsupport/child_process.h"
#include "testsupport/test_service.h"
#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait_until.h"

namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

using Play = std::function<void(TestService&)>;

std::vector<std::uint8_t> ListPayloadOf(const CSMSList& list) {
  std::u16string document;
  EXPECT_EQ(list.SaveXml(&document), S_OK);
  return PayloadFromText(document);
}

/// The service's side up to the stat request: the SMS_SEND list into `sent` (when given),
/// the send answered, the stat request read.
void ServeUpToStat(TestService& service, CSMSList* sent = nullptr) {
  StartBlock block;
  Packet send;
  Packet stat;
  ASSERT_TRUE(service.Handshake(block));
  ASSERT_TRUE(service.ReadData(send));
  ASSERT_EQ(send.header.Command, SMS_SEND);
  if (sent != nullptr) {
    EXPECT_EQ(ReadListPayload(send.payload, *sent), S_OK);
  }
  ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND, SMS_SEND)));
  ASSERT_TRUE(service.ReadData(stat));
  ASSERT_EQ(stat.header.Command, SMS_SEND_STAT);
}

/// Answers the stat request with `queue`.
void AnswerStat(TestService& service, const CSMSList& queue) {
  ASSERT_TRUE(
      service.SendPacket(TestService::DataHeader(SMS_SEND_STAT, SMS_SEND_STAT), ListPayloadOf(queue)));
}

/// A whole stat run answered with an empty queue.
void ServeEmptyQueue(TestService& service) {
  ServeUpToStat(service);
  AnswerStat(service, CSMSList());
}

std::string Error(std::string_view text) { return std::string(text) + "\n\n"; }

// The program is run through a link in a temporary folder, so no .ini file of the build
// tree reaches it.
class PushEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_symlink(TELVANE_PUSH_PROGRAM, program_); }

  std::string Server() const { return "/S=127.0.0.1:" + std::to_string(service_.Port()); }

  /// Runs the program with `args` after the program name while `play` serves on its own thread.
  ProcessResult Run(std::vector<std::string> args, const Play& play) {
    args.insert(args.begin(), program_.string());
    std::thread peer([&] { play(service_); });
    ProcessResult result = RunProcess(args);
    peer.join();
    return result;
  }

  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
  std::filesystem::path program_ = dir_ / "TelvanePush";
  TestService service_;
};

TEST_F(PushEndToEnd, MessageGoesToEveryPhoneInPartsWithTheUser) {
  const std::string text(200, 'a');
  CSMSList sent;
  const ProcessResult result =
      Run({"message", Server(), "/U=bob", "/P=pw", "+7901,+7902 +7903", text}, [&](TestService& service) {
        ServeUpToStat(service, &sent);
        AnswerStat(service, CSMSList());
      });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, HasSubstr("  Mode   [MESSAGE]\n  Server [127.0.0.1:" +
                                    std::to_string(service_.Port()) + "]\n  User   [bob]\n\n"));
  EXPECT_THAT(result.out, EndsWith(std::string(kQueryEmptyText) + "\n"));
  EXPECT_EQ(sent.username, u"bob");
  EXPECT_EQ(sent.usercode, u"pw");
  ASSERT_EQ(sent.Count(), 6u);
  const std::u16string phones[] = {u"+7901", u"+7902", u"+7903"};
  for (std::size_t i = 0; i < sent.Count(); ++i) {
    const CSMSMessage& part = *sent.At(i);
    EXPECT_EQ(part.phone, phones[i / 2]) << i;
    EXPECT_EQ(part.group_id, i / 2 + 1) << i;
    EXPECT_EQ(part.group_count, 2) << i;
    EXPECT_EQ(part.group_index, i % 2 + 1) << i;
    EXPECT_EQ(part.sms_text, std::u16string(i % 2 == 0 ? 152 : 48, u'a')) << i;
  }
}

TEST_F(PushEndToEnd, StatPrintsEveryStateOfTheQueue) {
  CSMSList queue;
  const struct {
    std::int32_t process;
    HRESULT errcode;
  } states[] = {{0, 0}, {1, 0}, {2, 0}, {2, static_cast<HRESULT>(0xC9000009)}};
  std::int32_t id = 1;
  for (const auto& state : states) {
    auto message = std::make_unique<CSMSMessage>();
    message->id = id;
    message->phone = u"+790" + std::u16string(1, static_cast<char16_t>(u'0' + id++));
    message->process = state.process;
    message->errcode = state.errcode;
    message->errmsg = u"no route";
    queue.Add(std::move(message));
  }
  const ProcessResult result = Run({"stat", Server(), "/U=bob", "/P=pw"}, [&](TestService& service) {
    ServeUpToStat(service);
    AnswerStat(service, queue);
  });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith("ID:1 Phone:+7901 IN QUERY...\n"
                                   "ID:2 Phone:+7902 PROCESSING...\n"
                                   "ID:3 Phone:+7903 SENDED\n"
                                   "ID:4 Phone:+7904 ERROR [0xC9000009] no route\n"));
}

TEST_F(PushEndToEnd, ClearConfirmsTheQueueAndPrintsOk) {
  Packet confirm;
  const ProcessResult result = Run({"clear", Server(), "/P=pw"}, [&](TestService& service) {
    ServeEmptyQueue(service);
    ASSERT_TRUE(service.ReadData(confirm));
    ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND_CONFIRM, SMS_SEND_CONFIRM)));
  });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_EQ(confirm.header.Command, SMS_SEND_CONFIRM);
  EXPECT_THAT(result.out, EndsWith(std::string(kQueryEmptyText) + "\nClear query...OK\n"));
}

// An error reply still counts as a conversation: exit code 0.
TEST_F(PushEndToEnd, ErrorReplyIsPrintedAndExitsZero) {
  const ProcessResult result = Run({"stat", Server(), "/P=bad"}, [](TestService& service) {
    StartBlock block;
    Packet send;
    std::vector<std::uint8_t> payload;
    ASSERT_EQ(BuildErrorPayload(u"Wrong password", 5, payload), S_OK);
    ASSERT_TRUE(service.Handshake(block));
    ASSERT_TRUE(service.ReadData(send));
    ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_ERROR, SMS_SEND), payload));
  });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(Error("Wrong password")));
}

// With a 30-second time-out, only an immediate report of the refusal lets the run end
// without the time-out text.
TEST_F(PushEndToEnd, RefusedPortIsReportedAtOnce) {
  std::uint16_t closed_port = 0;
  {
    TestService gone;
    closed_port = gone.Port();
  }
  const ProcessResult result =
      Run({"stat", "/S=127.0.0.1:" + std::to_string(closed_port), "/P=pw", "/T=30"}, [](TestService&) {});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(Error(kUnreachableText)));
  EXPECT_THAT(result.out, Not(HasSubstr(kTimeoutText)));
}

// A time-out of 0 keeps the default, so a service that answers late is still heard.
TEST_F(PushEndToEnd, TimeoutZeroKeepsTheDefault) {
  const ProcessResult result = Run({"stat", Server(), "/P=pw", "/T=0"}, [](TestService& service) {
    std::this_thread::sleep_for(300ms);
    ServeEmptyQueue(service);
  });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(std::string(kQueryEmptyText) + "\n"));
}

struct SilentCase {
  const char* name;
  Play play;
};

class PushSilentService : public PushEndToEnd, public ::testing::WithParamInterface<SilentCase> {};

// The shortest time-out the command line can give; the service side checks that the
// conversation got as far as it should before the sender gave up.
TEST_P(PushSilentService, PrintsTheTimeoutAndExitsZero) {
  const ProcessResult result = Run({"stat", Server(), "/P=pw", "/T=1"}, GetParam().play);
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(Error(kTimeoutText)));
}

INSTANTIATE_TEST_SUITE_P(
    Services, PushSilentService,
    ::testing::Values(SilentCase{"NeverAnswers",
                                 [](TestService& service) {
                                   StartBlock block;
                                   Packet send;
                                   ASSERT_TRUE(service.Handshake(block));
                                   ASSERT_TRUE(service.ReadData(send));
                                   EXPECT_TRUE(service.PeerClosed());
                                 }},
                      SilentCase{"StatReplyWithoutPayload",
                                 [](TestService& service) {
                                   ServeUpToStat(service);
                                   ASSERT_TRUE(service.SendPacket(TestService::DataHeader(SMS_SEND_STAT, SMS_SEND_STAT)));
                                   EXPECT_TRUE(service.PeerClosed());
                                 }}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

/// A listener on 127.0.0.1 whose accept queue is full, so that the system drops every further
/// connection attempt unanswered: a host that does not answer at all.
class SilentHost {
 public:
  SilentHost() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_.Get(), 0);
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (UniqueFd& filler : fillers_) {
      filler.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
      ::connect(filler.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
  }

  std::uint16_t Port() const { return port_; }

 private:
  UniqueFd listener_;
  std::array<UniqueFd, 2> fillers_;
  std::uint16_t port_ = 0;
};

TEST_F(PushEndToEnd, HostThatNeverAnswersGivesTheTimeoutText) {
  SilentHost host;
  const ProcessResult result =
      Run({"stat", "/S=127.0.0.1:" + std::to_string(host.Port()), "/P=pw", "/T=1"}, [](TestService&) {});
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(Error(kTimeoutText)));
}

// Without a port the service's default port is used, here reached by the host's name.
TEST_F(PushEndToEnd, ServerWithoutPortUsesTheDefaultPort) {
  TestService default_port(kDefaultServicePort);
  if (!default_port.Listening()) GTEST_SKIP() << "port " << kDefaultServicePort << " is in use";
  std::thread peer([&] { ServeEmptyQueue(default_port); });
  const ProcessResult result = RunProcess({program_.string(), "stat", "/S=localhost", "/P=pw"});
  peer.join();
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, HasSubstr("  Server [localhost]\n"));
  EXPECT_THAT(result.out, EndsWith(std::string(kQueryEmptyText) + "\n"));
}

// An empty password is sent as it is, without asking for one.
TEST_F(PushEndToEnd, EmptyPasswordSwitchDoesNotPrompt) {
  CSMSList sent;
  const ProcessResult result = Run({"stat", Server(), "/U=bob", "/P="}, [&](TestService& service) {
    ServeUpToStat(service, &sent);
    AnswerStat(service, CSMSList());
  });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, Not(HasSubstr(kPasswordPromptText)));
  EXPECT_EQ(sent.username, u"bob");
  EXPECT_EQ(sent.usercode, u"");
}

/// The phone and text of every message of `list`.
std::vector<std::pair<std::u16string, std::u16string>> PhonesAndTexts(const CSMSList& list) {
  std::vector<std::pair<std::u16string, std::u16string>> messages;
  for (std::size_t i = 0; i < list.Count(); ++i) messages.emplace_back(list.At(i)->phone, list.At(i)->sms_text);
  return messages;
}

struct InputFileCase {
  const char* name;
  std::vector<std::string> command;  // the file's name follows
  std::string content;               // in the ANSI code page (Windows-1251)
  std::vector<std::pair<std::u16string, std::u16string>> sent;
};

class PushInputFile : public PushEndToEnd, public ::testing::WithParamInterface<InputFileCase> {};

TEST_P(PushInputFile, SendsTheMessagesTheFileHolds) {
  const std::filesystem::path file = dir_ / "input.txt";
  ASSERT_EQ(WriteFileBytes(file, GetParam().content), S_OK);
  std::vector<std::string> args = GetParam().command;
  args.insert(args.begin() + 1, {Server(), "/P=pw"});
  args.push_back(file.string());
  CSMSList sent;
  const ProcessResult result = Run(args, [&](TestService& service) {
    ServeUpToStat(service, &sent);
    AnswerStat(service, CSMSList());
  });
  EXPECT_EQ(result.exit_code, kExitDone);
  EXPECT_THAT(result.out, EndsWith(std::string(kQueryEmptyText) + "\n"));
  EXPECT_EQ(PhonesAndTexts(sent), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PushInputFile,
    ::testing::Values(
        // Line ends of a message file become line feeds; the text is read in the ANSI page.
        InputFileCase{"MessageFile",
                      {"file", "+7901;+7902"},
                      "\xCF\xF0\xE8\xE2\xE5\xF2\r\nline two",
                      {{u"+7901", u"Привет\nline two"}, {u"+7902", u"Привет\nline two"}}},
        InputFileCase{"BatchDocument",
                      {"batch"},
                      "<MESSAGES><MESSAGE phone=\"+7901\" sms_text=\"\xCF\xF0\xE8\xE2\xE5\xF2\"/>"
                      "<MESSAGE phone=\"+7902\" sms_text=\"two\"/></MESSAGES>",
                      {{u"+7901", u"Привет"}, {u"+7902", u"two"}}},
        // A batch line's text keeps its line break exactly as the file has it.
        InputFileCase{"BatchLines",
                      {"batch"},
                      "+7901 \xCF\xF0\xE8\xE2\xE5\xF2 all\r\n+7902;two\n+7903\tlast",
                      {{u"+7901", u"Привет all\r\n"}, {u"+7902", u"two\n"}, {u"+7903", u"last"}}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// A batch line that begins with a separator fails the whole file with the text of the
// message-list failure, before any connection is made.
TEST_F(PushEndToEnd, BatchLineWithoutPhoneFailsWithTheMessageListText) {
  const ScopedEnv utf8_terminal("LC_ALL", "C.UTF-8");
  const std::filesystem::path file = dir_ / "batch.txt";
  ASSERT_EQ(WriteFileBytes(file, "+7901 first\r\n;+7902 second\r\n"), S_OK);
  std::u16string text;
  LookupResultText(SMS_E_XML, 0, &text);
  const ProcessResult result = RunProcess({program_.string(), "batch", Server(), "/P=pw", file.string()});
  EXPECT_EQ(result.exit_code, kExitUsageOrInput);
  EXPECT_THAT(result.out, EndsWith(Error(Utf8FromUtf16(text))));
  EXPECT_FALSE(service_.Accept(std::chrono::milliseconds(0)));
}

// A number the gateway would refuse is named on one line before any connection is made, and
// the run ends as for any other bad input.
TEST_F(PushEndToEnd, APhoneThatIsNotANumberFailsBeforeConnecting) {
  const ScopedEnv utf8_terminal("LC_ALL", "C.UTF-8");
  const std::filesystem::path batch = dir_ / "batch.txt";
  ASSERT_EQ(WriteFileBytes(batch, "+7901 first\r\n+7916\x1b" "ATZ second\r\n"), S_OK);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      {"message", {"message", "+7901,+7916\x1a", "Hi"}, "+7916\\x1A"},
      {"message with a line break", {"message", "+7916\nforged", "Hi"}, "+7916\\x0Aforged"},
      {"batch", {"batch", batch.string()}, "+7916\\x1BATZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), program_.string());
    args.insert(args.begin() + 2, {Server(), "/P=pw"});
    const ProcessResult result = RunProcess(args);
    EXPECT_EQ(result.exit_code, kExitUsageOrInput);
    EXPECT_THAT(result.out, EndsWith(Error("Phone number '" + c.printed +
                                           "' is not valid: only a leading '+' and digits are allowed, 16 characters at most.")));
    EXPECT_FALSE(service_.Accept(std::chrono::milliseconds(0)));
  }
}

/// The program running on a pseudo-terminal: its standard input and output are the slave.
class TerminalRun {
 public:
  /// Starts `argv` on a new pseudo-terminal in a session of its own.
  explicit TerminalRun(const std::vector<std::string>& argv) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    master_.Reset(master);
    slave_.Reset(slave);
    process_ = std::make_unique<telvane::test::ChildProcess>(
        argv, telvane::test::ChildStreams{.input = slave, .output = slave, .own_session = true});
  }

  bool Started() const { return process_ && process_->Started(); }

  /// Reads what the program printed until `text` has appeared; false when the output ends first.
  bool ReadUntil(std::string_view text) {
    while (output_.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }

  /// Waits until the program has switched the terminal's echo off.
  bool WaitForEchoOff() {
    return telvane::test::WaitUntil([&] {
      termios settings{};
      return ::tcgetattr(slave_.Get(), &settings) == 0 && (settings.c_lflag & ECHO) == 0;
    }, kEchoWait);
  }

  /// Types `keys` at the terminal.
  bool Type(std::string_view keys) {
    return ::write(master_.Get(), keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }

  /// Reads the rest of the output and waits for the program; returns its exit code.
  int Finish() {
    slave_.Reset();  // the output ends when the program's copies close too
    while (ReadSome()) {
    }
    return process_ ? process_->Wait() : -1;
  }

  const std::string& Output() const { return output_; }

 private:
  static constexpr std::chrono::seconds kEchoWait{5};

  bool ReadSome() {
    pollfd entry{master_.Get(), POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(TestService::kWait.count())) != 1) return false;
    char buffer[512];
    const ssize_t got = ::read(master_.Get(), buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  UniqueFd master_;
  UniqueFd slave_;
  std::unique_ptr<telvane::test::ChildProcess> process_;
  std::string output_;
};

struct PromptCase {
  const char* name;
  std::string ini;                  // the .ini file beside the program, or none
  std::vector<std::string> switches;
};

class PushPasswordPrompt : public PushEndToEnd, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PushPasswordPrompt, PasswordTypedAtTheTerminalIsHiddenAndSent) {
  if (!GetParam().ini.empty()) {
    ASSERT_EQ(WriteFileBytes(dir_ / "TelvanePush.ini", GetParam().ini), S_OK);
  }
  CSMSList sent;
  std::thread peer([&] {
    ServeUpToStat(service_, &sent);
    AnswerStat(service_, CSMSList());
  });
  std::vector<std::string> argv{program_.string(), "stat", Server(), "/U=bob"};
  argv.insert(argv.end(), GetParam().switches.begin(), GetParam().switches.end());
  TerminalRun run(argv);
  ASSERT_TRUE(run.Started());
  EXPECT_TRUE(run.ReadUntil(kPasswordPromptText));
  EXPECT_TRUE(run.WaitForEchoOff());
  EXPECT_TRUE(run.Type("s3cret\r"));
  const int exit_code = run.Finish();
  peer.join();
  EXPECT_EQ(exit_code, kExitDone);
  EXPECT_THAT(run.Output(), HasSubstr(std::string(kPasswordPromptText) + "******"));
  EXPECT_THAT(run.Output(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(run.Output(), HasSubstr(kQueryEmptyText));
  EXPECT_EQ(sent.usercode, u"s3cret");
  EXPECT_EQ(sent.username, u"bob");
}

INSTANTIATE_TEST_SUITE_P(Prompts, PushPasswordPrompt,
                         ::testing::Values(PromptCase{"SwitchAlone", "", {"/P"}},
                                           PromptCase{"IniQuestionMark", "[Options]\nPassword=?\n", {}}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
