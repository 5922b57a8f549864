// The values the sheet's controls bind to: drop-down lists chosen by a stored prefix, text
// fields limited for typing only, and up-down fields stepping within their range.
#include <gtest/gtest.h>

#include <string>

#include "agentframe/dialog/choice_list.h"
#include "agentframe/dialog/spin_field.h"
#include "agentframe/dialog/text_field.h"

namespace {

// Parses text and returns its SMSAGENT element; a failure is reported but the test goes on.
XmlElement RootOf(CXMLHelper& xml, std::u16string_view text) {
  EXPECT_EQ(xml.Load(text), S_OK);
  XmlElement root;
  EXPECT_EQ(xml.FindElement({}, u"SMSAGENT", std::nullopt, &root), S_OK);
  return root;
}

struct PrefixCase {
  std::u16string_view stored;  // the attribute as the document holds it
  std::u16string_view chosen;
};

class ChoiceByPrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(ChoiceByPrefix, ChoosesTheFirstEntryBeginningWithTheStoredText) {
  // COM3 comes before COM30 and COM1 before COM10, so the prefix cases show that the first match
  // in entry order wins.
  ChoiceList ports({u"TCP/IP", u"COM1", u"COM2", u"COM3", u"COM10", u"COM30"}, 1);
  // Choosing 2 (COM2) before Fill shows whether the stored text replaced the choice.
  ports.Choose(2);  // a choice the document must replace, or keep when nothing matches
  CXMLHelper xml;
  const std::u16string text = u"<SMSAGENT port=\"" + std::u16string(GetParam().stored) + u"\"/>";
  ports.Fill(xml, RootOf(xml, text), u"port");
  EXPECT_EQ(ports.ChosenText(), GetParam().chosen);
}

// "ÇOM1" matches nothing, because only ASCII letters are folded; "COM33" and the device path match
// nothing either, so COM2 stays.
INSTANTIATE_TEST_SUITE_P(Cases, ChoiceByPrefix,
                         testing::Values(PrefixCase{u"COM3", u"COM3"},       // not COM30
                                         PrefixCase{u"com1", u"COM1"},       // not COM10
                                         PrefixCase{u"tcp/ip", u"TCP/IP"},
                                         PrefixCase{u"COM", u"COM1"},
                                         PrefixCase{u"COM30", u"COM30"},
                                         PrefixCase{u"", u"TCP/IP"},         // every entry begins with it
                                         PrefixCase{u"COM33", u"COM2"},      // no entry: the choice stays
                                         PrefixCase{u"/dev/ttyUSB0", u"COM2"},
                                         PrefixCase{u"ÇOM1", u"COM2"}));

TEST(ChoiceList, AbsentAttributeKeepsTheChoiceAndWriteGivesTheEntryText) {
  ChoiceList speeds({u"2400", u"9600", u"19200"}, 1);
  CXMLHelper xml;
  XmlElement root = RootOf(xml, u"<SMSAGENT/>");
  speeds.Fill(xml, root, u"port_speed");
  EXPECT_EQ(speeds.ChosenText(), u"9600");
  // 7 is past the three entries, so the choice stays at 1.
  speeds.Choose(7);
  EXPECT_EQ(speeds.Chosen(), 1u);
  speeds.Choose(2);
  ASSERT_EQ(speeds.Write(xml, root, u"port_speed"), S_OK);
  // Write adds the attribute even though the document had none.
  EXPECT_EQ(xml.Save(), u"<SMSAGENT port_speed=\"19200\"/>");
}

TEST(TextField, TypingIsLimitedButAStoredTextSurvivesWhole) {
  // The text field's limit of 4 applies only to typing.
  TextField field(u"localhost", 4);
  field.SetText(u"abcdef");
  EXPECT_EQ(field.Text(), u"abcd");
  CXMLHelper xml;
  XmlElement root = RootOf(xml, u"<SMSAGENT ip=\"long.host.name\"/>");
  field.Fill(xml, root, u"ip");
  // Fill keeps all 14 characters of the stored text, well past the limit of 4.
  EXPECT_EQ(field.Text(), u"long.host.name");
  ASSERT_EQ(field.Write(xml, root, u"ip"), S_OK);
  EXPECT_EQ(xml.Save(), u"<SMSAGENT ip=\"long.host.name\"/>");
}

struct SpinCase {
  const char* name;
  std::u16string_view typed;
  std::int32_t steps;
  std::u16string_view shown;
};

class SpinSteps : public testing::TestWithParam<SpinCase> {};

TEST_P(SpinSteps, ButtonsStayWithinTheRange) {
  // Starts at 23 within 1..32000, with up to 5 characters typed.
  SpinField field({.low = 1, .high = 32000, .max_chars = 5}, 23);
  field.SetText(GetParam().typed);
  field.Step(GetParam().steps);
  EXPECT_EQ(field.Text(), GetParam().shown);
}

// "0" is clamped up to 1 and then stepped to 2, "x1" is no number and starts from 1, and "" with
// no steps is rewritten as "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinSteps,
    testing::Values(SpinCase{"Up", u"23", 1, u"24"}, SpinCase{"Down", u"23", -1, u"22"},
                    SpinCase{"StopsAtTheTop", u"31999", 5, u"32000"},
                    SpinCase{"StopsAtTheBottom", u"1", -1, u"1"},
                    SpinCase{"TypedAboveTheRangeStepsFromTheTop", u"99999", -1, u"31999"},
                    SpinCase{"TypedZeroStepsFromTheBottom", u"0", 1, u"2"},
                    SpinCase{"TextThatIsNoNumberStartsAtTheBottom", u"x1", 1, u"2"},
                    SpinCase{"EmptyStartsAtTheBottom", u"", 0, u"1"}),
    [](const testing::TestParamInfo<SpinCase>& param_info) { return param_info.param.name; });

struct SpinFillCase {
  const char* name;
  std::u16string_view config;
  std::u16string_view shown;
};

class SpinFill : public testing::TestWithParam<SpinFillCase> {};

TEST_P(SpinFill, TakesTheStoredNumberAndWritesTheText) {
  // The initial 10 is what Fill keeps when the attribute is absent, empty or not a number, as
  // "20s" is.
  SpinField field({.low = 1, .high = 32000, .max_chars = 5}, 10);
  CXMLHelper xml;
  XmlElement root = RootOf(xml, GetParam().config);
  field.Fill(xml, root, u"answer_timeout");
  EXPECT_EQ(field.Text(), GetParam().shown);
  ASSERT_EQ(field.Write(xml, root, u"answer_timeout"), S_OK);
  // Write always stores the text, so even the absent case ends with answer_timeout="10".
  EXPECT_EQ(xml.Save(), u"<SMSAGENT answer_timeout=\"" + std::u16string(GetParam().shown) + u"\"/>");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpinFill,
    testing::Values(SpinFillCase{"Number", u"<SMSAGENT answer_timeout=\"20\"/>", u"20"},
                    SpinFillCase{"Absent", u"<SMSAGENT/>", u"10"},
                    SpinFillCase{"Empty", u"<SMSAGENT answer_timeout=\"\"/>", u"10"},
                    SpinFillCase{"NoNumber", u"<SMSAGENT answer_timeout=\"20s\"/>", u"10"},
                    // the range is for the buttons: a stored value outside it is kept
                    SpinFillCase{"OutsideTheRange", u"<SMSAGENT answer_timeout=\"50000\"/>", u"50000"}),
    [](const testing::TestParamInfo<SpinFillCase>& param_info) { return param_info.param.name; });

}  // namespace
