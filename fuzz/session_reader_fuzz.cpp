// Feeds arbitrary bytes to the session's packet reader and part joiner. The first byte picks a
// chunk size: the stream read whole and read in chunks must give the same packets and the same
// end. Joined messages never pass the reader's bounds, and a failed reader takes nothing more.
// The rest of the input is also read as a list of parts handed straight to a joiner.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "session/message_reader.h"
#include "session/part_joiner.h"

namespace {

// Small bounds so that a short input reaches them.
constexpr std::size_t kFuzzMaxPayload = 3 * kMaxPartLength;
constexpr std::size_t kFuzzMaxParts = 8;

struct Outcome {
  std::vector<PacketHeader> headers;
  std::vector<std::vector<std::uint8_t>> messages;
  ReadStatus last = ReadStatus::kNeedMore;
  ReadError error = ReadError::kNone;
};

Outcome ReadStream(std::span<const std::uint8_t> stream, std::size_t chunk) {
  MessageReader reader(kFuzzMaxPayload, kFuzzMaxParts);
  Outcome outcome;
  while (!stream.empty() && outcome.last != ReadStatus::kFailed) {
    std::span<const std::uint8_t> bytes = stream.first(std::min(chunk, stream.size()));
    stream = stream.subspan(bytes.size());
    ReceivedPacket received;
    while ((outcome.last = reader.Read(bytes, received)) == ReadStatus::kPacket) {
      outcome.headers.push_back(received.header);
      if (!received.message) continue;
      if (received.message->payload.size() > kFuzzMaxPayload) std::abort();
      outcome.messages.push_back(std::move(received.message->payload));
    }
    if (outcome.last == ReadStatus::kNeedMore && !bytes.empty()) std::abort();
    if (outcome.last == ReadStatus::kFailed) {
      const std::size_t left = bytes.size();
      if (reader.Read(bytes, received) != ReadStatus::kFailed || bytes.size() != left) std::abort();
    }
  }
  outcome.error = reader.Error();
  return outcome;
}

bool Same(const Outcome& a, const Outcome& b) {
  return a.headers == b.headers && a.messages == b.messages && a.last == b.last && a.error == b.error;
}

// Reads `data` as parts: class, command (2), PartsLeft (2), length (1), payload; joins them.
void JoinParts(std::span<const std::uint8_t> data) {
  PartJoiner joiner(64, 4);
  while (data.size() >= 6) {
    Packet part;
    part.header.CommandClass = data[0];
    part.header.Command = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    part.header.PartsLeft = static_cast<std::uint16_t>(data[3] | data[4] << 8);
    const std::size_t length = std::min<std::size_t>(data[5], data.size() - 6);
    part.payload.assign(data.begin() + 6, data.begin() + 6 + static_cast<std::ptrdiff_t>(length));
    data = data.subspan(6 + length);
    Packet message;
    const JoinResult result = joiner.Add(std::move(part), message);
    if (result.status == JoinStatus::kComplete && message.payload.size() > 64) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  const std::size_t chunk = data[0] % 64 + 1;
  if (!Same(ReadStream(stream, stream.size() + 1), ReadStream(stream, chunk))) std::abort();
  JoinParts(stream);
  return 0;
}
