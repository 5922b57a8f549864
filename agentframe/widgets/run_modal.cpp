/*
 * Builds the run_modal callback for RunConfigSheet: each call opens a new CSMSPropSheetImpl on the
 * given model and blocks until the user ends it.
 */
#include "agentframe/widgets/run_modal.h"

#include <utility>

std::function<bool(SMSPropSheetModel&)> RunModal(PageWidgetFactory make_page, SheetTexts texts,
                                                  SheetHooks hooks, std::intptr_t parent) {
  return [make_page = std::move(make_page), texts = std::move(texts), hooks = std::move(hooks),
          parent](SMSPropSheetModel& sheet) {
    CSMSPropSheetImpl window(sheet, make_page, texts, hooks, parent);
    return window.exec() == QDialog::Accepted;
  };
}
