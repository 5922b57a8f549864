// Messages per second through the PDU codec, build and parse, against plain hexadecimal
// encoding and decoding of the same octets. The corpus: 10,000 messages, 40% 7-bit texts
// of 10 to 40 characters, 20% 7-bit of 160, 20% Cyrillic UCS2 of 70, 20% parts with a
// concatenation header (7-bit of 152, UCS2 of 67); international and national numbers.
// The record and the output string are reused across iterations, as a device loop does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/pdu_codec.h"
#include "platform/codepage.h"

namespace {

constexpr int kMessages = 10000;
constexpr std::u16string_view kLatin = u"Meeting moved to 15:30, room 2. Please confirm by phone!";
constexpr std::u16string_view kCyrillic = u"Встреча перенесена на 15:30, зал 2. Подтвердите, пожалуйста";
constexpr std::string_view kStamp = "80105121035021";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes `length` characters of `pattern` starting `shift` places in and wrapping round, so
// neighbouring messages differ: "0123456789" with length 7 and shift 3 gives "3456789".
std::u16string Repeat(std::u16string_view pattern, std::size_t length, int shift) {
  std::u16string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(pattern[(i + shift) % pattern.size()]);
  return text;
}

CSMSMessage MakeMessage(int i) {
  CSMSMessage m;
  // Odd `i` gives a national number, even `i` an international one, each ending in seven digits
  // rotated by `i`.
  m.phone = (i % 2 ? u"8916" : u"+7916") + Repeat(u"0123456789", 7, i);
  const int kind = i % 10;
  // `kind` cycles 0 to 9, so each group of ten messages gives the corpus's shares: 0 to 3 short
  // Latin texts of 10 to 40 characters, 4 and 5 of 160, 6 and 7 Cyrillic of 70, 8 and 9 the
  // concatenated parts.
  if (kind < 4) m.sms_text = Repeat(kLatin, 10 + i % 31, i);
  else if (kind < 6) m.sms_text = Repeat(kLatin, 160, i);
  else if (kind < 8) m.sms_text = Repeat(kCyrillic, 70, i);
  else m.sms_text = kind == 8 ? Repeat(kLatin, 152, i) : Repeat(kCyrillic, 67, i);
  if (kind >= 8) {
    // Only the low eight bits of `i` survive, so group ids repeat every 256 messages.
    m.group_id = static_cast<std::uint8_t>(i);
    m.group_count = 2;
    m.group_index = 1;
  }
  return m;
}

/// The SMS-DELIVER a recipient gets for the SUBMIT `submit`.
std::string DeliverOf(const std::string& submit) {
  // Reads the SUBMIT's first octet (hex characters 2 and 3) for its 0x40 bit, and the address
  // length in digits from characters 6 and 7.
  const bool header = std::stoi(submit.substr(2, 2), nullptr, 16) & 0x40;
  const std::size_t digits = std::stoul(submit.substr(6, 2), nullptr, 16);
  // Four characters for the length and type octets plus one octet per two digits: 11 digits give 4
  // + 2 * 6 = 16.
  const std::size_t address = 4 + 2 * ((digits + 1) / 2);
  // Copies the address and the next four characters, inserts kStamp, and drops the one octet that
  // follows those four characters.
  return "00" + std::string(header ? "44" : "04") + submit.substr(6, address) +
         submit.substr(6 + address, 4) + std::string(kStamp) + submit.substr(6 + address + 6);
}

std::vector<std::uint8_t> OctetsOf(const std::string& hex) {
  std::vector<std::uint8_t> octets;
  // Takes two characters at a time; an odd trailing character is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    octets.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return octets;
}

struct Corpus {
  std::vector<CSMSMessage> messages;
  std::vector<std::string> delivers;
  std::vector<std::vector<std::uint8_t>> submit_octets;
};

const Corpus& TheCorpus() {
  // Built on the first call only and never freed, so every benchmark shares one corpus and its
  // construction is not timed.
  static const Corpus* corpus = [] {
    SetACPForTesting(1251);
    auto* made = new Corpus;
    for (int i = 0; i < kMessages; ++i) {
      made->messages.push_back(MakeMessage(i));
      std::string submit;
      int length = 0;
      BuildSubmitPdu(made->messages.back(), &submit, &length);
      made->delivers.push_back(DeliverOf(submit));
      made->submit_octets.push_back(OctetsOf(submit));
    }
    return made;
  }();
  return *corpus;
}

void BM_PduBuild(benchmark::State& state) {
  Corpus corpus = TheCorpus();  // a copy the loop may write its working octets into
  std::string pdu;
  int length = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    BuildSubmitPdu(corpus.messages[i], &pdu, &length);
    benchmark::DoNotOptimize(pdu.data());
    // Walks the corpus in order and wraps to the start after the last message.
    i = i + 1 == corpus.messages.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor: hex-encoding the same SUBMIT octets that BuildSubmitPdu produces, with no codec work.
void BM_PduBuild_Floor(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  std::string hex;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t>& octets = corpus.submit_octets[i];
    // Sizing to the exact length keeps the string's capacity from earlier iterations, so the loop
    // stops allocating once it has met the longest message.
    hex.resize(2 * octets.size());
    char* out = hex.data();
    for (const std::uint8_t octet : octets) {
      *out++ = kHexDigits[octet >> 4];
      *out++ = kHexDigits[octet & 0x0F];
    }
    benchmark::DoNotOptimize(hex.data());
    i = i + 1 == corpus.submit_octets.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PduParse(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  CSMSMessage record;
  std::size_t i = 0;
  for (auto _ : state) {
    ParsePdu(record, corpus.delivers[i]);
    benchmark::DoNotOptimize(record.sms_text.data());
    i = i + 1 == corpus.delivers.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

// Assumes uppercase hexadecimal digits; lowercase letters give wrong values.
int DigitValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void BM_PduParse_Floor(benchmark::State& state) {
  const Corpus& corpus = TheCorpus();
  // Sized once and overwritten in place each iteration, so the floor measures decoding alone, with
  // no allocation.
  std::vector<std::uint8_t> octets(256);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& hex = corpus.delivers[i];
    std::uint8_t* out = octets.data();
    for (std::size_t c = 0; c + 1 < hex.size(); c += 2)
      *out++ = static_cast<std::uint8_t>(DigitValue(hex[c]) << 4 | DigitValue(hex[c + 1]));
    benchmark::DoNotOptimize(octets.data());
    i = i + 1 == corpus.delivers.size() ? 0 : i + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PduBuild);
BENCHMARK(BM_PduBuild_Floor);
BENCHMARK(BM_PduParse);
BENCHMARK(BM_PduParse_Floor);

}  // namespace
