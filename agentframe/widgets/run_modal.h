// Runs the configuration sheet's window for RunConfigSheet.
#pragma once

#include <cstdint>
#include <functional>

#include "agentframe/widgets/sms_prop_sheet_impl.h"

/// The `run_modal` of RunConfigSheet: shows a CSMSPropSheetImpl on the sheet, owned by
/// `parent` (a QWidget* or 0), until the user ends it; true when it ended with OK.
std::function<bool(SMSPropSheetModel&)> RunModal(PageWidgetFactory make_page, SheetTexts texts,
                                                  SheetHooks hooks, std::intptr_t parent);
