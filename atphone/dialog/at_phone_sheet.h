// The AT phone agent's configuration sheet: connection, additional and diagnostics pages,
// in that order, on the agent's SMSAGENT element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "agentframe/dialog/sms_prop_sheet_model.h"

/// The agent's string that titles the sheet.
inline constexpr std::uint32_t kATPhoneSheetTitleId = 103;

/// The pages' positions in the sheet.
inline constexpr std::size_t kATPhoneConnectionPage = 0;
inline constexpr std::size_t kATPhoneAdditionalPage = 1;
inline constexpr std::size_t kATPhoneDiagnosticsPage = 2;

/// The sheet for `agent` (not owned), with its pages not yet shown.
std::unique_ptr<SMSPropSheetModel> MakeATPhoneSheet(ISMSComponent* agent);
