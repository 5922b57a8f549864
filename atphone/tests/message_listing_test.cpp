// The listing parser on device answers as they come off the line, good and broken.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "atphone/message_listing.h"
#include "core/result_codes.h"

namespace {

// DecodesDeliverAndStatusReport expects this PDU to yield a type 1 record from +79161234567 with
// the text "Hi". The parameterised cases reuse it wherever they need a well-formed PDU.
constexpr std::string_view kDeliverHi = "07919761000000F0040B919761214365F700008010512103502102C834";
// A status report for reference 45 to +79161234567, status 00.
constexpr std::string_view kReport45 = "07919761000000F006" "2D" "0B919761214365F7"
                                       "80105121035021" "80105121045021" "00";

// One row of the parameterised test. indices and errcodes run in parallel, with one entry per
// record the answer should yield. name becomes the case's name through the lambda at the end of
// the instantiation.
struct ListedCase {
  const char* name;
  std::string answer;
  std::vector<LONG> indices;       // module_index of each record
  std::vector<HRESULT> errcodes;   // errcode of each record
};

/// Names the case in test listings.
void PrintTo(const ListedCase& c, std::ostream* os) { *os << c.name; }

class ListingCases : public ::testing::TestWithParam<ListedCase> {};

TEST_P(ListingCases, GivesOneRecordPerListingLine) {
  const ListedCase& c = GetParam();
  // The test passes module 4 and expects it back on every record, so the parser must stamp each
  // record with the caller's module.
  const auto records = ParseMessageListing(c.answer, 4);
  // This is an ASSERT rather than an EXPECT because the loop indexes c.indices and c.errcodes by
  // the record count. That stays in range only when the sizes match.
  ASSERT_EQ(records.size(), c.indices.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]->module, 4);
    EXPECT_EQ(records[i]->module_index, c.indices[i]);
    EXPECT_EQ(records[i]->errcode, c.errcodes[i]);
  }
}

// Held as a std::string so the cases can join it to literals with operator+.
const std::string kHi(kDeliverHi);

// The cases set the rules. Only lines starting "+CMGL: " with the space count, and echo, OK, noise
// and blank lines are skipped. A bare LF ends a line. A bad, empty or oversized index gives index
// 0 with SMS_S_UNDECODED. A missing, short or non-hex PDU gives E_FAIL.
INSTANTIATE_TEST_SUITE_P(
    Answers, ListingCases,
    ::testing::Values(
        ListedCase{"OnlyOk", "AT+CMGL=4\r\r\nOK\r\n", {}, {}},
        ListedCase{"Example", "AT+CMGL=4\r\r\n+CMGL: 1,0,,21\r\n" + kHi + "\r\nOK\r\n", {1}, {S_OK}},
        ListedCase{"LfOnlyAndBlankLines", "\n\n+CMGL: 12,1,,21\n\n" + kHi + "\n", {12}, {S_OK}},
        ListedCase{"NoSpaceAfterColonIsNotAListing", "+CMGL:1,0,,21\r\n" + kHi + "\r\n", {}, {}},
        ListedCase{"PduLineMissingAtTheEnd", "+CMGL: 3,0,,21\r\n", {3}, {E_FAIL}},
        ListedCase{"PduCutShort", "+CMGL: 3,0,,21\r\n07919761000000F0040B91\r\n", {3}, {E_FAIL}},
        ListedCase{"PduNotHex", "+CMGL: 3,0,,21\r\nZZZZ\r\nOK\r\n", {3}, {E_FAIL}},
        // The line after a listing line is its PDU whatever it holds, so a missing PDU
        // line swallows the next listing line.
        ListedCase{"PduLineIsAnotherListing",
                   "+CMGL: 3,0,,21\r\n+CMGL: 4,0,,21\r\n" + kHi + "\r\n", {3}, {E_FAIL}},
        ListedCase{"UnreadableIndex", "+CMGL: x,0,,21\r\n" + kHi + "\r\n", {0}, {SMS_S_UNDECODED}},
        ListedCase{"EmptyIndex", "+CMGL: \r\n" + kHi + "\r\n", {0}, {SMS_S_UNDECODED}},
        ListedCase{"IndexBeyond32Bits", "+CMGL: 99999999999,0\r\n" + kHi + "\r\n", {0}, {SMS_S_UNDECODED}},
        ListedCase{"GarbageAroundTwoMessages",
                   "\x01\x02noise\r\n+CMGL: 3,1,,21\r\n" + kHi + "\r\n+++\r\n+CMGL: 7,1,,21\r\n" + kHi +
                       "\r\nOK\r\n",
                   {3, 7}, {S_OK, S_OK}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(MessageListing, DecodesDeliverAndStatusReport) {
  const std::string answer = "+CMGL: 1,0,,21\r\n" + kHi + "\r\n+CMGL: 2,0,,25\r\n" +
                             std::string(kReport45) + "\r\nOK\r\n";
  const auto records = ParseMessageListing(answer, 0);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->type, 1);
  EXPECT_EQ(records[0]->phone, u"+79161234567");
  EXPECT_EQ(records[0]->sms_text, u"Hi");
  EXPECT_EQ(records[1]->type, 5);
  EXPECT_EQ(records[1]->module_index, 2);
  EXPECT_EQ(records[1]->handle, 45);
  EXPECT_EQ(records[1]->errcode, 0);
}

}  // namespace
