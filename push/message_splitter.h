// Cutting long message texts into the parts of a concatenated message before they are sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sms_list.h"

/// Group ids run from 1 to this value, then start at 1 again.
inline constexpr std::uint8_t kMaxGroupId = 253;

/// Characters per part: a text with a character above 0xFF is wide.
std::size_t PartSize(std::u16string_view text);

/// Appends to `out` every message of `in`, in order: a message whose text fits one part
/// is copied unchanged; a longer one becomes one copy per part, its text a part-sized
/// piece of the ANSI form, `group_id` the group counter, `group_count` the number of parts
/// and `group_index` the part's number from 1. The counter starts at 1 and advances after
/// every message, wrapping after 253. The header of `out` is left alone.
void SplitMessages(const CSMSList& in, CSMSList& out);
