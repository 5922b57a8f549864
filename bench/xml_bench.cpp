// The message list's XML both ways against pugixml alone on the same UTF-8 document: the
// wrapper (UTF-16 boundary, DOM building or record reading) should cost at most about
// twice the raw parse or serialisation.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

#include "core/sms_list.h"
#include "platform/utf.h"

namespace {

// The message count of the sample list; SetCounters multiplies it by the iterations, so the items
// rate is messages per second.
constexpr int kMessages = 10000;

// Parse flags of CXMLHelper, so the floor does the same work the wrapper asks of pugixml.
constexpr unsigned kParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments | pugi::parse_pi;

// Number goes through UTF-8 to UTF-16: Number(1000005) is u"1000005", which makes message 5's
// phone u"+79001000005".
std::u16string Number(int n) { return Utf16FromUtf8(std::to_string(n)); }

// A message with all 24 attributes away from their defaults; every other one Cyrillic.
std::unique_ptr<CSMSMessage> SampleMessage(int i) {
  // Odd `i` takes the Cyrillic texts, even `i` the ASCII ones, whose <, & and quotes exercise
  // escaping. `group_id` is i/3 and `group_index` is i%3+1, so message 4 is part 2 of group 1.
  // `handle` and `group_id` wrap at 256 through the uint8 cast.
  auto m = std::make_unique<CSMSMessage>();
  m->sms_text = i % 2 ? u"Встреча перенесена на 15:30, зал №2. Подтвердите, пожалуйста."
                      : u"Meeting moved to 15:30, room 2 <east wing> & \"bring notes\".";
  m->handle = static_cast<std::uint8_t>(i);
  m->type = sms_type::kSubmit;
  m->phone = u"+7900" + Number(1000000 + i);
  m->sc_phone = u"+79168999100";
  m->module = i % 4;
  m->module_index = i;
  m->time = SYSTEMTIME{2024, 5, 3, 17, 10, 20, static_cast<std::uint16_t>(i % 60), 125};
  m->sc_time = SYSTEMTIME{2024, 5, 3, 17, 10, 19, 0, 0};
  m->group_id = static_cast<std::uint8_t>(i / 3);
  m->group_count = 3;
  m->group_index = static_cast<std::uint8_t>(i % 3 + 1);
  m->errcode = static_cast<HRESULT>(0xC9000002);
  m->errmsg = i % 2 ? u"Сообщение не отправлено" : u"Message not sent";
  m->direct = 0;
  m->process = 2;
  m->id = i;
  m->id_user = 12;
  m->id_thread = 3;
  m->id_module = 7;
  m->id_rule = 5;
  m->id_action = 9;
  m->sender_name = i % 2 ? u"Оператор" : u"Operator";
  m->rule_name = u"default";
  return m;
}

const CSMSList& SampleList() {
  // Built once on first use and never freed, so every benchmark shares one list that stays alive
  // for the whole process.
  static CSMSList* list = [] {
    auto* made = new CSMSList;
    made->username = u"Пользователь";
    made->usercode = u"secret";
    for (int i = 0; i < kMessages; ++i) made->Add(SampleMessage(i));
    return made;
  }();
  return *list;
}

const std::u16string& SampleText() {
  // The text is the wrapper's own save of the sample list, so both load paths parse exactly what
  // the wrapper writes.
  static const std::u16string text = [] {
    std::u16string out;
    SampleList().SaveXml(&out);
    return out;
  }();
  return text;
}

const std::string& SampleUtf8() {
  // Its byte size is the bytes counter for every benchmark, so the UTF-16 and UTF-8 variants
  // report the same byte rate basis.
  static const std::string text = Utf8FromUtf16(SampleText());
  return text;
}

// Appends each chunk pugixml emits to the referenced string, which must outlive the writer.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& out_;
};

void SetCounters(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The document crosses the component interfaces as UTF-16, so the headline pair takes and
// gives UTF-16 on both sides (pugixml converts internally); the UTF-8 pair shows the cost of
// the layer alone.
template <pugi::xml_encoding kEncoding, class Text>
void SaveFloor(benchmark::State& state, const Text&) {
  // The document is parsed once before the loop, so only the save is timed. The `Text` argument is
  // unused and only fixes the template's second parameter.
  pugi::xml_document document;
  document.load_buffer(SampleUtf8().data(), SampleUtf8().size(), kParseFlags, pugi::encoding_utf8);
  for (auto _ : state) {
    std::string out;
    StringWriter writer(out);
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, kEncoding);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, SampleUtf8().size());
}

template <pugi::xml_encoding kEncoding, class Text>
void LoadFloor(benchmark::State& state, const Text& text) {
  for (auto _ : state) {
    pugi::xml_document document;
    // The buffer length is in bytes, not characters: UTF-16 text of N code units is passed as 2N
    // bytes.
    document.load_buffer(text.data(), text.size() * sizeof(text[0]), kParseFlags, kEncoding);
    benchmark::DoNotOptimize(document.first_child());
  }
  // UTF-8 size is reported even for UTF-16 input, so the floor and wrapper rates compare on the
  // same basis.
  SetCounters(state, SampleUtf8().size());
}

void BM_ListSave(benchmark::State& state) {
  const CSMSList& list = SampleList();
  for (auto _ : state) {
    std::u16string out;
    list.SaveXml(&out);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, SampleUtf8().size());
}
BENCHMARK(BM_ListSave)->Unit(benchmark::kMillisecond);

void BM_ListSave_Floor(benchmark::State& state) {
  // UTF-16 output is written little-endian into a byte string, which is what the wrapper's save is
  // set against.
  SaveFloor<pugi::encoding_utf16_le>(state, SampleText());
}
BENCHMARK(BM_ListSave_Floor)->Unit(benchmark::kMillisecond);

void BM_ListLoad(benchmark::State& state) {
  const std::u16string& text = SampleText();
  for (auto _ : state) {
    CSMSList list;
    // A fresh list each iteration, so DOM building and record creation are both timed from empty.
    list.LoadXml(text);
    benchmark::DoNotOptimize(list.Count());
  }
  SetCounters(state, SampleUtf8().size());
}
BENCHMARK(BM_ListLoad)->Unit(benchmark::kMillisecond);

void BM_ListLoad_Floor(benchmark::State& state) {
  LoadFloor<pugi::encoding_utf16_le>(state, SampleText());
}
BENCHMARK(BM_ListLoad_Floor)->Unit(benchmark::kMillisecond);

void BM_ListSaveUtf8(benchmark::State& state) {
  const CSMSList& list = SampleList();
  for (auto _ : state) {
    std::string out;
    list.SaveXmlUtf8(&out);
    benchmark::DoNotOptimize(out.data());
  }
  SetCounters(state, SampleUtf8().size());
}
BENCHMARK(BM_ListSaveUtf8)->Unit(benchmark::kMillisecond);

void BM_ListSaveUtf8_Floor(benchmark::State& state) {
  SaveFloor<pugi::encoding_utf8>(state, SampleUtf8());
}
BENCHMARK(BM_ListSaveUtf8_Floor)->Unit(benchmark::kMillisecond);

void BM_ListLoadUtf8(benchmark::State& state) {
  const std::string& text = SampleUtf8();
  for (auto _ : state) {
    CSMSList list;
    list.LoadXmlUtf8(text);
    benchmark::DoNotOptimize(list.Count());
  }
  SetCounters(state, text.size());
}
BENCHMARK(BM_ListLoadUtf8)->Unit(benchmark::kMillisecond);

void BM_ListLoadUtf8_Floor(benchmark::State& state) {
  LoadFloor<pugi::encoding_utf8>(state, SampleUtf8());
}
BENCHMARK(BM_ListLoadUtf8_Floor)->Unit(benchmark::kMillisecond);

}  // namespace
