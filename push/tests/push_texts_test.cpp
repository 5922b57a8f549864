/*
 * Checks the push utility's user-facing texts against exact expected strings: the help screen,
 * version and banner formatting, the option summary, one status line per message process state,
 * and the unopened-file notice. Each expectation compares a whole string, so any change of
 * wording, spacing or line ends in those texts fails here.
 */
#include "push/push_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(PushTexts, HelpTextLineByLine) {
  // The whole help screen is compared as one string, so trailing spaces on the stat and clear
  // lines and the final blank line are part of what is checked.
  const std::string expected =
      "\n Syntax:\n"
      "\n  TelvanePush.exe message [options] Phone_Number[,...] Message text"
      "\n  TelvanePush.exe file    [options] Phone_Number[,...] File_Name"
      "\n  TelvanePush.exe batch   [options] Batch_File_Name"
      "\n  TelvanePush.exe stat    [options] "
      "\n  TelvanePush.exe clear   [options] "
      "\n"
      "\n Command:\n"
      "\n  message  - send a message"
      "\n  file     - send a file "
      "\n  batch    - send a batch file"
      "\n  stat     - recieve query status"
      "\n  clear    - clean the queue a sending messages"
      "\n"
      "\n Options:\n"
      "\n  /Server=server_address[:server_port]"
      "\n  /User=user_name"
      "\n  /Password[=user_password]"
      "\n"
      "\n Samples:\n"
      "\n  TelvanePush msg /S=localhost:20005 /U=sms /P +79999999999 \"Test message\""
      "\n  TelvanePush file +79999999999 message.txt"
      "\n  TelvanePush batch subscription.csv"
      "\n\n";
  EXPECT_EQ(HelpText(), expected);
}

TEST(PushTexts, BannerAndVersion) {
  // A zero build number is dropped, and a non-zero one is added after " b": (3, 0, 0) gives "3.0",
  // and (3, 1, 27) gives "3.1 b27".
  EXPECT_EQ(FormatVersion(3, 0, 0), "3.0");
  EXPECT_EQ(FormatVersion(3, 1, 27), "3.1 b27");
  EXPECT_EQ(ProgramVersion(), "3.0");
  EXPECT_EQ(BannerText("3.0"), "TelvanePush utility, version 3.0\n\n");
  // An empty version still yields the fixed prefix and both line ends.
  EXPECT_EQ(BannerText(""), "TelvanePush utility, version \n\n");
}

TEST(PushTexts, Summary) {
  PushOptions options;
  options.mode = PushMode::kBatch;
  options.server = "Gate:20005";
  // Only mode and server are set, yet the summary shows User SMS, so that value comes when no user
  // is given.
  EXPECT_EQ(SummaryText(options), "  Mode   [BATCH]\n  Server [Gate:20005]\n  User   [SMS]\n\n");
}

TEST(PushTexts, StatEntriesByProcessState) {
  CSMSMessage message;
  message.id = 17;
  message.phone = u"+79161234567";
  struct Case {
    int process;
    HRESULT errcode;
    std::u16string state;
    bool error;
  };
  // Process states 0, 1 and 2 each map to their own text. A non-zero errcode at state 2 turns the
  // entry into an error that shows the code in hex and errmsg. An unknown state such as 7 yields
  // an empty state and no error.
  const std::vector<Case> cases{
      {0, 0, u"IN QUERY...", false},
      {1, 0, u"PROCESSING...", false},
      {2, 0, u"SENDED", false},
      {2, MakeHResult(0xC7000014), u"ERROR [0xC7000014] no answer", true},
      {7, 0, u"", false},
  };
  // Set once for all cases; it shows only in the case whose errcode is non-zero.
  message.errmsg = u"no answer";
  for (const Case& c : cases) {
    message.process = c.process;
    message.errcode = c.errcode;
    const StatEntry entry = FormatStatEntry(message);
    // The prefix depends only on id and phone, never on the process state.
    EXPECT_EQ(entry.prefix, u"ID:17 Phone:+79161234567 ");
    EXPECT_EQ(entry.state, c.state) << c.process;
    EXPECT_EQ(entry.is_error, c.error);
  }
  EXPECT_EQ(FileNotOpenedText(u"a.txt"), u"File 'a.txt' was not opened.");
}

}  // namespace
