/*
 * Copies each message of one list into another. Texts too long for one part are cut into numbered
 * pieces that share a group id. PartSize picks the capacity, and AddParts cuts the ANSI bytes of
 * the text.
 */
#include "push/message_splitter.h"

#include <memory>
#include <string>

#include "core/part_capacity.h"
#include "platform/codepage.h"

namespace {

void AddParts(const CSMSMessage& message, std::size_t part_size, std::uint8_t group_id,
              CSMSList& out) {
  const std::string bytes = WideToMultiByte(CP_ACP, message.sms_text);
  // Ceiling division: 250 bytes with a part_size of 100 give parts of 100, 100 and 50 bytes.
  const std::size_t count = (bytes.size() + part_size - 1) / part_size;
  for (std::size_t index = 0; index < count; ++index) {
    std::unique_ptr<CSMSMessage> part = message.CopyTo();
    part->sms_text = MultiByteToWide(CP_ACP, std::string_view(bytes).substr(index * part_size, part_size));
    part->group_id = group_id;
    part->group_count = static_cast<std::uint8_t>(count);
    part->group_index = static_cast<std::uint8_t>(index + 1);
    out.Add(std::move(part));
  }
}

}  // namespace

std::size_t PartSize(std::u16string_view text) {
  const std::size_t single = PartCapacity(text, false);
  return text.size() <= single ? single : PartCapacity(text, true);
}

void SplitMessages(const CSMSList& in, CSMSList& out) {
  std::uint8_t group_id = 1;
  for (std::size_t i = 0; i < in.Count(); ++i) {
    const CSMSMessage& message = *in.At(i);
    const std::size_t part_size = PartSize(message.sms_text);
    if (message.sms_text.size() <= part_size) {
      out.Add(message.CopyTo());
    } else {
      AddParts(message, part_size, group_id, out);
    }
    // The id advances for unsplit messages too; after 253 it goes back to 1.
    group_id = group_id == kMaxGroupId ? 1 : static_cast<std::uint8_t>(group_id + 1);
  }
}
