// Receiving: the whole selected memory is listed with AT+CMGL=4 (all messages, PDU mode)
// and every listed message becomes a record; nothing is deleted here.
#include <thread>

#include "atphone/at_phone.h"
#include "atphone/link_answer.h"
#include "atphone/message_listing.h"
#include "core/sms_list.h"

HRESULT CATPhone::ReceiveMessages(LONG module, std::u16string* xml) {
  const std::string listing = ListMessages(*Link());
  if (listing.empty()) {
    // No messages (some devices answer ERROR to an empty memory) or a failed command.
    const CSMSList empty;
    if (const HRESULT hr = empty.SaveXml(xml); FAILED(hr)) return hr;
    return S_FALSE;
  }
  CSMSList list;
  for (std::unique_ptr<CSMSMessage>& record : ParseMessageListing(listing, module))
    list.Add(std::move(record));
  HRESULT result = S_FALSE;
  if (list.Count() != 0) {
    if (const HRESULT hr = list.SaveXml(xml); FAILED(hr)) return hr;
    result = S_OK;
  }
  std::this_thread::sleep_for(listing_pause);
  return result;
}

std::string CATPhone::ListMessages(CSMSLink& link) {
  if (!Ask("AT+CMGF=0", "OK") || !Ask("AT+CMGL=4", "+CMGL:")) return {};
  return std::string(WholeAnswer(link));
}
