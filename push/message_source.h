// Building the list of messages a run sends, from the command line, a message file or a
// batch file. Failures come back as the error text the program prints.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/sms_list.h"
#include "platform/hresult.h"
#include "push/push_options.h"

/// Bytes of a message file that become the message text; the rest is ignored.
inline constexpr std::size_t kMaxMessageFileBytes = 32767;
/// Largest batch file accepted.
inline constexpr std::size_t kMaxBatchFileBytes = 16 * 1024 * 1024;
/// Bytes taken by one read of a batch text line; a longer line continues in the next read.
inline constexpr std::size_t kBatchLineChunk = 1022;

/// The pieces of `phones` between ';', ',' and ' ' (empty pieces skipped).
std::vector<std::u16string> SplitPhones(std::u16string_view phones);

/// Appends one outgoing message per phone of `phones`, each carrying `text`.
void AddMessages(std::u16string_view phones, std::u16string_view text, CSMSList& list);

/// The text of a message file read as `bytes` (ANSI code page, CR LF and lone CR become LF).
std::u16string MessageFileText(std::string_view bytes);

/// Reads the message file at `path` into `*text` (an empty file gives an empty text).
/// Returns an empty string, or the error text: the file cannot be opened, or is not text.
std::u16string ReadMessageFile(const std::filesystem::path& path, std::u16string* text);

/// Reads batch text lines from `bytes` (ANSI code page) into `list`: each line's phone is
/// the text before its first ' ', ';', ',' or tab, its message text everything after it,
/// line break included. Blank lines are skipped. Returns S_OK, or SMS_E_XML for a line
/// that begins with a separator or has none.
HRESULT ParseBatchLines(std::string_view bytes, CSMSList& list);

/// Reads the batch file at `path` into `list`: as a message list document first, then as
/// text lines. Returns an empty string, or the error text.
std::u16string ReadBatchFile(const std::filesystem::path& path, CSMSList& list);

/// Builds the list for `options` as ApplyCommandLine accepted them (stat and clear leave it
/// empty). Returns an empty string, or the error text to print: a file's failure, or
/// InvalidPhoneText for the first phone that is not a number (core/phone_number.h).
std::u16string BuildMessages(const PushOptions& options, CSMSList& list);
