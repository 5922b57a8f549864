// The diagnostics page's log switch, its refusal to query without an agent, and the mail
// link it opens.
#include <gtest/gtest.h>

#include <string>

#include "agentframe/dialog/mail_link.h"
#include "agentframe/dialog/sms_diag_page.h"

namespace {

// Each case loads `config`, sets the switch to `before`, fills from the root, expects `after`,
// then writes and expects the document text `written`.
struct LogCase {
  std::u16string_view config;
  bool before;
  bool after;
  std::u16string_view written;
};

class DiagLogSwitch : public testing::TestWithParam<LogCase> {};

TEST_P(DiagLogSwitch, FillsFromAndWritesDiagLog) {
  CXMLHelper xml;
  ASSERT_EQ(xml.Load(GetParam().config), S_OK);
  XmlElement root;
  ASSERT_EQ(xml.FindElement({}, u"SMSAGENT", std::nullopt, &root), S_OK);
  SMSDiagPage page;
  // Setting the switch before Fill shows what an absent attribute does: both "<SMSAGENT/>" rows
  // end with `after` equal to `before`, so Fill then leaves the switch as it was.
  page.log_enabled = GetParam().before;
  page.Fill(xml, root);
  EXPECT_EQ(page.log_enabled, GetParam().after);
  ASSERT_EQ(page.Write(xml, root), S_OK);
  EXPECT_EQ(xml.Save(), GetParam().written);
}

// The written attribute is always "0" or "1", never the stored spelling: the "2" row turns the
// switch on and writes back "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, DiagLogSwitch,
    testing::Values(LogCase{u"<SMSAGENT diag_log=\"1\"/>", false, true, u"<SMSAGENT diag_log=\"1\"/>"},
                    LogCase{u"<SMSAGENT diag_log=\"0\"/>", true, false, u"<SMSAGENT diag_log=\"0\"/>"},
                    LogCase{u"<SMSAGENT diag_log=\"2\"/>", false, true, u"<SMSAGENT diag_log=\"1\"/>"},
                    LogCase{u"<SMSAGENT/>", false, false, u"<SMSAGENT diag_log=\"0\"/>"},
                    LogCase{u"<SMSAGENT/>", true, true, u"<SMSAGENT diag_log=\"1\"/>"},
                    LogCase{u"<SMSAGENT diag_log=\"on\"/>", true, true, u"<SMSAGENT diag_log=\"1\"/>"}));

// The sheet has no agent, so QueryDevice returns E_NOINTERFACE and DeviceInfo stays empty. Page 0
// must be shown first: only opened pages are written, and the document afterwards holds the page's
// diag_log="0".
TEST(DiagQuery, WithoutAnAgentTheInformationStays) {
  SMSPropSheetModel sheet(u"SMSAGENT", 103, nullptr);
  auto page = std::make_unique<SMSDiagPage>();
  SMSDiagPage& diag = *page;
  sheet.AddPage(std::move(page));
  sheet.Open(u"<SMSAGENT/>");
  sheet.ShowPage(0);
  EXPECT_EQ(diag.QueryDevice(sheet), E_NOINTERFACE);
  EXPECT_EQ(diag.DeviceInfo(), u"");
  EXPECT_EQ(sheet.Document().Save(), u"<SMSAGENT diag_log=\"0\"/>");  // the pages wrote first
}

struct MailCase {
  const char* name;
  std::u16string_view body;
  std::u16string_view escaped;
};

class MailLink : public testing::TestWithParam<MailCase> {};

// The expected link is the fixed mailto prefix with its subject, followed by the escaped body. For
// example, "ATI\r\nModel 1\r\n" becomes "ATI%0AModel%201%0A": each CR LF pair turns into one %0A.
// Space, quote, percent, ampersand and hash are escaped, Cyrillic letters pass through unchanged,
// and an empty body leaves the link ending in "body=".
TEST_P(MailLink, EscapesTheBody) {
  EXPECT_EQ(SupportMailLink(GetParam().body, u"help@example.org"),
            u"mailto:help@example.org?subject=The%20SMS%20device%20has%20problem.&body=" +
                std::u16string(GetParam().escaped));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MailLink,
    testing::Values(MailCase{"LineBreaks", u"ATI\r\nModel 1\r\n", u"ATI%0AModel%201%0A"},
                    MailCase{"Quotes", u"+CGMI: \"maker\"", u"+CGMI:%20%22maker%22"},
                    MailCase{"LinkSyntax", u"50% & #1", u"50%25%20%26%20%231"},
                    MailCase{"Cyrillic", u"Нет ответа", u"Нет%20ответа"},
                    MailCase{"Empty", u"", u""}),
    [](const testing::TestParamInfo<MailCase>& param_info) { return param_info.param.name; });

}  // namespace
