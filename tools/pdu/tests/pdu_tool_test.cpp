/*
 * Runs the built TelvanePdu as a child process, with LC_ALL set to C.UTF-8 and TELVANE_ACP set to
 * 1251 for each test. It compares encode's whole output line exactly, checks the XML that decode
 * prints for record order and count, and checks the exit codes and one-line messages for bad PDUs,
 * usage errors and help.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/run_process.h"
#include "testsupport/scoped_env.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kTool = TELVANE_PDU_TOOL;

// The tool reads and prints the terminal's charset; the tests speak UTF-8 with a 1251
// ANSI code page, the Russian default.
class PduTool : public ::testing::Test {
 protected:
  ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  ScopedEnv code_page_{"TELVANE_ACP", "1251"};
};

TEST_F(PduTool, EncodesTheWorkedExamples) {
  struct Case {
    const char* phone;
    const char* text;
    const char* line;
  };
  // Each expected line is the PDU, the TPDU length and the two-digit octet sum, as RunEncode
  // prints them; the second case's Cyrillic text maps through code page 1251 to bytes from 0x80
  // up, which the help text says selects UCS2.
  for (const Case& c : {Case{"+79161234567", "Hi", "0031000B919761214365F70000FF02C834 16 82\n"},
                        Case{"89161234567", "Да", "0031000B819861214365F70008FF0404140430 18 cd\n"}}) {
    ProcessResult result = RunProcess({kTool, "encode", "--phone", c.phone, "--text", c.text});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, c.line);
  }
}

TEST_F(PduTool, GroupAddsTheConcatenationHeader) {
  // Uses the --name=value form throughout, so TakeValue's split path is covered as well.
  ProcessResult result =
      RunProcess({kTool, "encode", "--phone=+79161234567", "--text=Hi", "--group=42,2,1"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // First octet 71 (header present), user-data length 8 + 2 septets, the 16-bit-reference
  // header 06 08 04 00 2A 02 01 filling eight septets, then "Hi".
  EXPECT_EQ(result.out, "0071000B919761214365F70000FF0A060804002A0201C834 23 09\n");
}

TEST_F(PduTool, DecodesArgumentsInOrder) {
  ProcessResult result = RunProcess(
      {kTool, "decode", "07919761000000F0040B919761214365F700008010512103502102C834",
       "0031000B919761214365F70000FF02C834"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::StartsWith("<MESSAGES username=\"\" usercode=\"\" lang_id=\"2048\">"));
  const auto deliver = result.out.find("sms_text=\"Hi\"");
  // The first PDU yields the record with sms_text "Hi" and the second is found by its type
  // attribute, so their positions show that records follow argument order.
  const auto submit = result.out.find("type=\"3\"");
  ASSERT_NE(deliver, std::string::npos);
  ASSERT_NE(submit, std::string::npos);
  EXPECT_LT(deliver, submit);
  EXPECT_THAT(result.out, HasSubstr("phone=\"+79161234567\" sc_phone=\"+79160000000\""));
}

TEST_F(PduTool, DecodesNonEmptyLinesOfStandardInput) {
  ProcessResult result = RunProcess(
      {kTool, "decode"},
      "\n  07919761000000F0040B919761214365F700008010512103502102C834  \r\n\n"
      "0031000B919761214365F70000FF02C834\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Counts '<' characters, assuming each MESSAGE is one self-closing tag and the MESSAGES root
  // adds two, so the blank lines and the padded, CR-ended line must yield exactly two records.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '<') - 2, 2);  // two MESSAGE elements
}

TEST_F(PduTool, FailedPduIsStillPrintedAndExitsWithOne) {
  // A truncated PDU and a word that is not hexadecimal both fail, yet both records must still be
  // printed.
  ProcessResult result = RunProcess({kTool, "decode", "07919761000000F0040B9197", "zz"});
  EXPECT_EQ(result.exit_code, 1);
  // This is E_FAIL written as a signed 32-bit number, the errcode the help text promises for a
  // failed record.
  EXPECT_THAT(result.out, HasSubstr("errcode=\"-2147467259\""));
  EXPECT_THAT(result.err, HasSubstr("2 of 2 PDUs could not be decoded"));
}

TEST_F(PduTool, UsageErrorsGiveOneLineAndExitTwo) {
  // "encode --text" fails as an unexpected argument, "12-34" fails the phone check, and "1,2" and
  // "1,2,300" fail ParseGroup.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{kTool}, {kTool, "transmogrify"}, {kTool, "encode", "--phone", "+7916"},
        {kTool, "encode", "--phone", "+7916", "--text", "x", "--group", "1,2"},
        {kTool, "encode", "--phone", "+7916", "--text", "x", "--group", "1,2,300"},
        {kTool, "encode", "--phone", "12-34", "--text", "x"}, {kTool, "encode", "--text"}}) {
    ProcessResult result = RunProcess(args);
    EXPECT_EQ(result.exit_code, 2) << args.back();
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_THAT(result.err, ::testing::StartsWith("TelvanePdu: "));
    // Standard output stays empty on any usage error, so a script never gets partial output.
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(PduTool, HelpExplainsBothCommands) {
  ProcessResult result = RunProcess({kTool, "--help"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.out, HasSubstr("TelvanePdu encode --phone NUMBER --text TEXT"));
  EXPECT_THAT(result.out, HasSubstr("TelvanePdu decode [PDU ...]"));
  // The help text is indented with spaces only.
  EXPECT_THAT(result.out, Not(HasSubstr("\t")));
}

}  // namespace
