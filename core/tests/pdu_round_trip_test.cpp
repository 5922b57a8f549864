// Builds SMS-SUBMIT PDUs, turns each into the SMS-DELIVER a recipient would get (same
// address, coding and user data), and parses that back.
#include <gtest/gtest.h>

#include <string>

#include "core/pdu_codec.h"
#include "platform/codepage.h"

namespace {

constexpr std::string_view kStamp = "80105121035021";
// Characters whose 7-bit form decodes back to themselves.
constexpr std::u16string_view kGsm7Characters =
    u"abcXYZ0189 !\"#%&'()*+,-./:;<=>?@$_\n\r";
// UCS2 carries every non-zero byte of the page; Cyrillic above all.
constexpr std::u16string_view kUcs2Characters = u"АБВгдеЁёЖжЯя €№ z9";

std::u16string Text(std::u16string_view alphabet, std::size_t length) {
  std::u16string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[(i * 7) % alphabet.size()]);
  return text;
}

/// The SMS-DELIVER carrying what `submit` (service centre 00, no validity other than one
/// relative octet) sends.
std::string DeliverOf(const std::string& submit) {
  const bool header = std::stoi(submit.substr(2, 2), nullptr, 16) & 0x40;
  const std::size_t digits = std::stoul(submit.substr(6, 2), nullptr, 16);
  const std::string address = submit.substr(6, 4 + 2 * ((digits + 1) / 2));
  const std::size_t after_address = 6 + address.size();
  const std::string pid_and_coding = submit.substr(after_address, 4);
  const std::string user_data = submit.substr(after_address + 6);
  return "00" + std::string(header ? "44" : "04") + address + pid_and_coding +
         std::string(kStamp) + user_data;
}

struct RoundTrip {
  const char* name;
  std::u16string_view alphabet;
  std::size_t length;
  std::uint8_t group_id;
  std::size_t expected_length;  // after cutting to the capacity
};

class PduRoundTrip : public ::testing::Test {
 protected:
  PduRoundTrip() { SetACPForTesting(1251); }
  ~PduRoundTrip() override { SetACPForTesting(0); }
};

TEST_F(PduRoundTrip, TextsAtAndPastCapacityComeBack) {
  const RoundTrip cases[] = {
      {"7-bit short", kGsm7Characters, 13, 0, 13},
      {"7-bit at capacity", kGsm7Characters, 160, 0, 160},
      {"7-bit past capacity", kGsm7Characters, 200, 0, 160},
      {"7-bit part at capacity", kGsm7Characters, 152, 0xB7, 152},
      {"7-bit part past capacity", kGsm7Characters, 153, 0xB7, 152},
      {"7-bit part, one character", kGsm7Characters, 1, 1, 1},
      {"UCS2 short", kUcs2Characters, 6, 0, 6},
      {"UCS2 at capacity", kUcs2Characters, 70, 0, 70},
      {"UCS2 past capacity", kUcs2Characters, 71, 0, 70},
      {"UCS2 part at capacity", kUcs2Characters, 67, 0xFF, 67},
      {"UCS2 part past capacity", kUcs2Characters, 90, 0xFF, 67},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    CSMSMessage sent;
    sent.phone = u"+79161234567";
    sent.sms_text = Text(c.alphabet, c.length);
    sent.group_id = c.group_id;
    sent.group_count = c.group_id ? 3 : 0;
    sent.group_index = c.group_id ? 2 : 0;
    std::string submit;
    int tpdu_length = 0;
    ASSERT_EQ(BuildSubmitPdu(sent, &submit, &tpdu_length), S_OK);

    CSMSMessage received;
    ASSERT_EQ(ParsePdu(received, DeliverOf(submit)), S_OK);
    EXPECT_EQ(received.type, 1);
    EXPECT_EQ(received.phone, sent.phone);
    EXPECT_EQ(received.data_coding, sent.data_coding);
    EXPECT_EQ(received.sms_text, sent.sms_text.substr(0, c.expected_length));
    EXPECT_EQ(received.group_id, sent.group_id);
    EXPECT_EQ(received.group_count, sent.group_count);
    EXPECT_EQ(received.group_index, sent.group_index);
  }
}

}  // namespace
