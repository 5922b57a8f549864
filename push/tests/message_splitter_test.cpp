/*
 * Checks SplitMessages. A text of at most 160 units, or 70 units for text that counts as wide, is
 * copied whole with zero group fields. A longer text becomes parts of 152 or 67 units, numbered
 * from 1 and sharing a group id. That id comes from a counter advanced for every input message,
 * whether split or not, and it runs from 1 to 253 and then wraps.
 */
#include "push/message_splitter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/codepage.h"

namespace {

class MessageSplitter : public ::testing::Test {
 protected:
  void SetUp() override { SetACPForTesting(1251); }
  void TearDown() override { SetACPForTesting(0); }

  // Adds one message to in_, by default to one fixed phone.
  void Add(std::u16string text, std::u16string phone = u"+7916") {
    auto message = std::make_unique<CSMSMessage>();
    message->phone = std::move(phone);
    message->sms_text = std::move(text);
    in_.Add(std::move(message));
  }

  CSMSList in_;
  CSMSList out_;
};

std::u16string Repeat(char16_t c, std::size_t count) { return std::u16string(count, c); }

// The longest lengths that still stay whole, plus the empty text, which also stays one message.
TEST_F(MessageSplitter, TextsThatFitOnePartStayWhole) {
  Add(Repeat(u'a', 160));
  Add(Repeat(u'\x0416', 70));  // Cyrillic Zhe
  Add(u"");
  SplitMessages(in_, out_);
  ASSERT_EQ(out_.Count(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out_.At(i)->sms_text, in_.At(i)->sms_text);
    EXPECT_EQ(out_.At(i)->group_count, 0);
    EXPECT_EQ(out_.At(i)->group_id, 0);
  }
}

// For example 305 narrow units give 152 + 152 + 1, and 71 wide ones give 67 + 4. The mixed case,
// 80 units with 60 wide, is cut into 67 + 13. Rejoined parts must equal the input, and phone and
// id_user are copied to every part.
TEST_F(MessageSplitter, LongTextsBecomeNumberedParts) {
  struct Case {
    std::u16string text;
    std::vector<std::size_t> part_lengths;
  };
  const std::vector<Case> cases{
      {Repeat(u'a', 161), {152, 9}},
      {Repeat(u'a', 304), {152, 152}},
      {Repeat(u'a', 305), {152, 152, 1}},
      {Repeat(u'\x0416', 71), {67, 4}},
      {Repeat(u'\x0416', 134), {67, 67}},
      {Repeat(u'\x0416', 60) + Repeat(u'b', 20), {67, 13}},  // one wide character makes it wide
  };
  for (const Case& c : cases) {
    CSMSList in;
    CSMSList out;
    auto message = std::make_unique<CSMSMessage>();
    message->phone = u"+7916";
    message->id_user = 42;
    message->sms_text = c.text;
    in.Add(std::move(message));
    SplitMessages(in, out);
    ASSERT_EQ(out.Count(), c.part_lengths.size()) << c.text.size();
    std::u16string joined;
    for (std::size_t i = 0; i < out.Count(); ++i) {
      const CSMSMessage& part = *out.At(i);
      EXPECT_EQ(part.sms_text.size(), c.part_lengths[i]);
      EXPECT_EQ(part.group_id, 1);
      EXPECT_EQ(part.group_count, c.part_lengths.size());
      EXPECT_EQ(part.group_index, i + 1);
      EXPECT_EQ(part.phone, u"+7916");
      EXPECT_EQ(part.id_user, 42);
      joined += part.sms_text;
    }
    EXPECT_EQ(joined, c.text);
  }
}

// The unsplit "short" message gets group 0 but still uses up id 2, so the later messages get 3 and
// 4. In the second half message k gets id k % 253 + 1, and it is found at index 2k because each
// 161-unit text makes two parts: message 299 gives 46 + 1 = 47.
TEST_F(MessageSplitter, GroupCounterAdvancesForEveryMessageAndWrapsAfter253) {
  Add(Repeat(u'a', 200));
  Add(u"short");
  Add(Repeat(u'a', 200));
  Add(Repeat(u'a', 200));
  SplitMessages(in_, out_);
  ASSERT_EQ(out_.Count(), 7u);
  const std::vector<int> ids{1, 1, 0, 3, 3, 4, 4};
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(out_.At(i)->group_id, ids[i]) << i;

  CSMSList many;
  for (int i = 0; i < 300; ++i) {
    auto message = std::make_unique<CSMSMessage>();
    message->sms_text = Repeat(u'a', 161);
    many.Add(std::move(message));
  }
  CSMSList parts;
  SplitMessages(many, parts);
  ASSERT_EQ(parts.Count(), 600u);
  EXPECT_EQ(parts.At(2 * 252)->group_id, 253);
  EXPECT_EQ(parts.At(2 * 253)->group_id, 1);
  EXPECT_EQ(parts.At(2 * 299)->group_id, 47);
}

}  // namespace
