// The mail link the diagnostics page opens so that a user can send the device information
// to support in the desktop's mail program.
#pragma once

#include <string>
#include <string_view>

/// Where the diagnostics page sends device reports.
inline constexpr std::u16string_view kSupportMailAddress = u"support@telvane.org";

/// A mailto link to `address` with the subject "The SMS device has problem." and `body`:
/// CRs are dropped, and line feeds, double quotes and spaces are written %0A, %22 and %20.
/// Per cent signs, ampersands and hashes are escaped too, since they would otherwise end
/// or garble the body inside the link.
std::u16string SupportMailLink(std::u16string_view body,
                               std::u16string_view address = kSupportMailAddress);
