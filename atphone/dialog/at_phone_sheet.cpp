#include "atphone/dialog/at_phone_sheet.h"

#include "agentframe/dialog/sms_diag_page.h"
#include "atphone/dialog/at_phone_additional_page.h"
#include "atphone/dialog/at_phone_connection_page.h"

std::unique_ptr<SMSPropSheetModel> MakeATPhoneSheet(ISMSComponent* agent) {
  auto sheet = std::make_unique<SMSPropSheetModel>(u"SMSAGENT", kATPhoneSheetTitleId, agent);
  sheet->AddPage(std::make_unique<ATPhoneConnectionPage>());
  sheet->AddPage(std::make_unique<ATPhoneAdditionalPage>());
  sheet->AddPage(std::make_unique<SMSDiagPage>());
  return sheet;
}
