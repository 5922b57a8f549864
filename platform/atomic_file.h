// Replacing a file's whole content so that a reader sees the old file or the new one, never a
// part, and a crash leaves one of the two.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

/// Replaces `target` with a file holding `content` and the permission bits `mode` (exactly,
/// whatever the umask). The content goes to a fresh temporary file in `target`'s folder, is
/// flushed to disk and renamed over `target`; a symbolic link at `target` is replaced, never
/// written through. Returns no error, or the failure with `target` left as it was.
std::error_code ReplaceFileAtomically(const std::filesystem::path& target, std::string_view content,
                                      mode_t mode);
