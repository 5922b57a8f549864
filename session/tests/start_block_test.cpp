/*
 * Tests the fixed-size start block and the start payload built from it. EncodeStartBlock writes
 * version bytes, the connection number, fixed-width NUL-terminated ANSI text fields, a client
 * number and eight 16-bit time values into 146 bytes, and DecodeStartBlock reads them back.
 * StampStartBlock fills the number and time into a block that is already encoded.
 * ScrambleStartBlock turns the block and a constant into letters from A to P, and
 * BuildStartPayload appends those letters to the block. ReadStartPayload refuses a payload whose
 * block, letters, length or constant do not match. The connection-number payload codec is tested
 * here as well.
 */
#include "session/start_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/codepage.h"
#include "session/connection_number.h"
#include "session/start_scrambler.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class StartBlockTest : public ::testing::Test {
 protected:
  // The ANSI code page is set to 1251 for each test so the Cyrillic text below converts to the
  // single bytes checked; the destructor sets it back to 0.
  StartBlockTest() { SetACPForTesting(1251); }
  ~StartBlockTest() override { SetACPForTesting(0); }

  static StartBlock PushBlock() {
    StartBlock block;
    // Distinct bytes make the little-endian order visible at offsets 2 to 5.
    block.ConnectionNumber = 0x0A0B0C0D;
    block.ComputerName = u"host";
    block.AppName = u"TelvanePush";
    block.ClientName = u"User";
    block.ClientTag = u"CNCK";
    block.StartTime = {2026, 12, 0, 13, 14, 15, 16, 789};
    return block;
  }

  // The text field of `width` bytes at `offset`, as raw bytes.
  static Bytes Field(const std::array<std::uint8_t, kStartBlockSize>& bytes, std::size_t offset,
                     std::size_t width) {
    // Copies bytes [offset, offset + width) of the encoded block.
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + width));
  }

  static Bytes Text(std::string_view text, std::size_t width) {
    // Zero-pads ASCII text to the field width, matching how the encoder fills unused bytes.
    Bytes field(width, 0);
    std::ranges::copy(text, field.begin());
    return field;
  }

  // dir_ is declared first, so it is built before registry_ and destroyed after it.
  TempDir dir_;
  ScopedTestRegistry registry_{dir_.path().string()};
};

TEST_F(StartBlockTest, FieldsLandAtTheirOffsets) {
  const auto bytes = EncodeStartBlock(PushBlock());
  // Bytes 0 and 1 hold the versions 2 and 1 (see the decode test), followed by the connection
  // number, low byte first.
  EXPECT_EQ(Field(bytes, 0, 6), (Bytes{2, 1, 0x0D, 0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(Field(bytes, 6, 30), Text("host", 30));
  EXPECT_EQ(Field(bytes, 36, 30), Text("TelvanePush", 30));
  // The four-byte ClientNumber field is zero by default.
  EXPECT_EQ(Field(bytes, 66, 4), Bytes(4, 0));
  EXPECT_EQ(Field(bytes, 70, 30), Text("User", 30));
  EXPECT_EQ(Field(bytes, 100, 28), Text("CNCK", 28));
  // Two zero bytes sit between the tag and the time.
  EXPECT_EQ(Field(bytes, 128, 2), Bytes(2, 0));
  // Each of the eight time values takes two little-endian bytes in the order given, so 789 becomes
  // 0x15 0x03; 130 + 16 = 146 ends the block.
  EXPECT_EQ(Field(bytes, 130, 16),
            (Bytes{0xEA, 0x07, 12, 0, 0, 0, 13, 0, 14, 0, 15, 0, 16, 0, 0x15, 0x03}));
}

TEST_F(StartBlockTest, DecodesWhatItEncodesWithAnsiTexts) {
  StartBlock block = PushBlock();
  block.ClientNumber = 77;
  block.ComputerName = u"Сервер";
  // Six code-page 1251 bytes plus the terminator: each Cyrillic letter takes a single byte.
  EXPECT_EQ(Field(EncodeStartBlock(block), 6, 7), (Bytes{0xD1, 0xE5, 0xF0, 0xE2, 0xE5, 0xF0, 0}));
  const StartBlock back = DecodeStartBlock(EncodeStartBlock(block));
  EXPECT_EQ(back.ComputerName, u"Сервер");
  EXPECT_EQ(back.AppName, block.AppName);
  EXPECT_EQ(back.ClientName, block.ClientName);
  EXPECT_EQ(back.ClientTag, block.ClientTag);
  EXPECT_EQ(back.ClientNumber, 77u);
  EXPECT_EQ(back.ConnectionNumber, block.ConnectionNumber);
  EXPECT_EQ(back.StartTime, block.StartTime);
  // The version bytes come from the encoder, not from the block passed in.
  EXPECT_EQ(back.VersionMajor, 2);
  EXPECT_EQ(back.VersionMinor, 1);
}

TEST_F(StartBlockTest, LongTextsAreCutToKeepTheirTerminator) {
  StartBlock block = PushBlock();
  block.AppName = std::u16string(40, u'a');
  block.ClientTag = std::u16string(40, u't');
  const auto bytes = EncodeStartBlock(block);
  // A 30-byte field keeps 29 characters and its NUL; a 28-byte field keeps 27.
  EXPECT_EQ(Field(bytes, 36, 30), Text(std::string(29, 'a'), 30));
  EXPECT_EQ(Field(bytes, 100, 28), Text(std::string(27, 't'), 28));
  EXPECT_EQ(bytes[66], 0);  // ClientNumber untouched by the long name before it
}

// A block encoded before the connection exists gets its number and time stamped in later;
// the result must be the block encoded with them from the start.
TEST_F(StartBlockTest, StampingFillsOnlyTheNumberAndTheTime) {
  StartBlock early = PushBlock();
  // A zero number and an empty time stand for values not yet known when the block is first
  // encoded.
  early.ConnectionNumber = 0;
  early.StartTime = {};
  auto bytes = EncodeStartBlock(early);
  const StartBlock late = PushBlock();
  // Only the number and time bytes change, so the whole arrays compare equal.
  StampStartBlock(bytes, late.ConnectionNumber, late.StartTime);
  EXPECT_EQ(bytes, EncodeStartBlock(late));
}

TEST(StartScramblerTest, KnownSmallVector) {
  // x = 0x00 ^ 0xFF ^ 0xA7 = 0x58; m = 0x58 * 0x58 mod 256 = 0x40.
  EXPECT_EQ(ScrambleStartBlock(Bytes{0x00, 0xFF}, 0xA7), "AEAEPL");
  EXPECT_EQ(ScrambleStartBlock(Bytes{}, 0x03), "JA");  // m = 9
}

TEST_F(StartBlockTest, ScrambledCopyIs294LettersAToP) {
  for (const std::uint32_t number : {0u, 1u, 0xFFFFFFFFu, 12345u}) {
    StartBlock block = PushBlock();
    block.ConnectionNumber = number;
    const std::string letters = ScrambleStartBlock(EncodeStartBlock(block), kStartScrambleConstant);
    // The 146 block bytes give 294 letters: two per byte plus two more, as the small vector shows
    // (two bytes give six letters, none give two).
    EXPECT_EQ(letters.size(), 294u);
    EXPECT_TRUE(std::ranges::all_of(letters, [](char c) { return c >= 'A' && c <= 'P'; })) << letters;
  }
}

TEST_F(StartBlockTest, StartPayloadIsTheBlockAndItsScrambledCopy) {
  const Bytes payload = BuildStartPayload(PushBlock(), kStartScrambleConstant);
  // 146 block bytes followed by 294 letters.
  ASSERT_EQ(payload.size(), 440u);
  const auto block = EncodeStartBlock(PushBlock());
  EXPECT_TRUE(std::ranges::equal(std::span(payload).first(146), block));
  const std::string letters = ScrambleStartBlock(block, kStartScrambleConstant);
  EXPECT_TRUE(std::ranges::equal(std::span(payload).subspan(146), letters,
                                 [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  StartBlock read;
  EXPECT_EQ(ReadStartPayload(payload, kStartScrambleConstant, read), S_OK);
  EXPECT_EQ(read.AppName, u"TelvanePush");
}

TEST_F(StartBlockTest, ServiceRefusesAStartPayloadThatDoesNotCheck) {
  const Bytes good = BuildStartPayload(PushBlock(), kStartScrambleConstant);
  Bytes tampered_block = good;
  // Flips one bit inside the AppName field, which spans offsets 36 to 65.
  tampered_block[40] ^= 1;
  Bytes tampered_letters = good;
  // 'Q' lies outside A to P, and offset 300 falls among the letters.
  tampered_letters[300] = 'Q';
  // One byte short of 440.
  const Bytes short_payload(good.begin(), good.end() - 1);
  StartBlock read;
  read.AppName = u"kept";
  for (const Bytes& payload : {tampered_block, tampered_letters, short_payload})
    EXPECT_EQ(ReadStartPayload(payload, kStartScrambleConstant, read), E_INVALIDARG);
  // The right payload checked with a different constant is refused as well.
  EXPECT_EQ(ReadStartPayload(good, kStartScrambleConstant ^ 1, read), E_INVALIDARG);
  // No refused payload writes into read.
  EXPECT_EQ(read.AppName, u"kept");
}

TEST(ConnectionNumberTest, PayloadIsNumberThenKernelVersion) {
  const auto bytes = EncodeConnectionNo({0x12345678, 2, 1});
  // The number comes first, little-endian, then the major and minor versions.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0x78, 0x56, 0x34, 0x12, 2, 1}));
  ConnectionNoPayload read;
  // Seven bytes are accepted; the byte after the first six is ignored.
  ASSERT_EQ(DecodeConnectionNo(Bytes{0xFF, 0xFF, 0x01, 0x00, 3, 7, 9}, read), S_OK);
  EXPECT_EQ(read.ConnectionNumber, 0x0001FFFFu);
  EXPECT_EQ(read.KernelMajor, 3);
  EXPECT_EQ(read.KernelMinor, 7);
  // Five bytes are too short, and read keeps the values from the earlier decode.
  EXPECT_EQ(DecodeConnectionNo(Bytes{1, 2, 3, 4, 2}, read), E_INVALIDARG);
  EXPECT_EQ(read.KernelMajor, 3);
}

}  // namespace
