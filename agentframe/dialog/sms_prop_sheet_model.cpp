/*
 * Holds the document a configuration sheet edits and the pages that read and write it. Open parses
 * the text, and ShowPage fills a page the first time it is opened. Send, Accept and SaveFile make
 * the opened pages write back, and LoadFile swaps in a new document and reloads them.
 * RunConfigSheet chains these steps for one modal run.
 */
#include "agentframe/dialog/sms_prop_sheet_model.h"

#include <utility>

#include "core/text_file.h"

SMSPropSheetModel::SMSPropSheetModel(std::u16string root_name, std::uint32_t title_id,
                                     ISMSComponent* component)
    : root_name_(std::move(root_name)),
      title_id_(title_id),
      component_(component),
      document_(std::make_unique<CXMLHelper>()) {}

void SMSPropSheetModel::AddPage(std::unique_ptr<SMSPropPage> page) {
  pages_.push_back(PageSlot{std::move(page), false});
}

HRESULT SMSPropSheetModel::Open(std::u16string_view config) { return document_->Load(config); }

XmlElement SMSPropSheetModel::Root() {
  XmlElement root;
  if (SUCCEEDED(document_->FindElement({}, root_name_, std::nullopt, &root))) return root;
  // Reset discards whatever else the document held before the empty root is added.
  document_->Reset();
  document_->AppendElement({}, root_name_, std::nullopt, &root);
  return root;
}

void SMSPropSheetModel::ShowPage(std::size_t index) {
  // at() throws for an index past the pages.
  PageSlot& slot = pages_.at(index);
  // The page fills only on its first showing, so values edited on it survive leaving the tab and
  // coming back.
  if (slot.shown) return;
  slot.shown = true;
  slot.page->Fill(*document_, Root());
}

HRESULT SMSPropSheetModel::Send(SheetRequest request) {
  HRESULT result = S_OK;
  for (PageSlot& slot : pages_) {
    if (!slot.shown) continue;
    // Each page looks for the root itself: a page before it may have re-created it.
    if (request == SheetRequest::Reload) {
      slot.page->Fill(*document_, Root());
    } else if (const HRESULT hr = slot.page->Write(*document_, Root()); FAILED(hr) && SUCCEEDED(result)) {
      result = hr;
    }
  }
  return result;
}

HRESULT SMSPropSheetModel::Accept(std::u16string* config) {
  // On a failed write, config is left untouched.
  if (const HRESULT hr = Send(SheetRequest::Write); FAILED(hr)) return hr;
  *config = document_->Save();
  return S_OK;
}

HRESULT SMSPropSheetModel::LoadFile(const std::filesystem::path& path) {
  std::string bytes;
  if (const HRESULT hr = ReadFileBytes(path, &bytes); FAILED(hr)) return hr;
  // The file is parsed into a separate helper, so a read or parse failure leaves the current
  // document in place.
  auto loaded = std::make_unique<CXMLHelper>();
  if (const HRESULT hr = loaded->LoadUtf8(bytes); FAILED(hr)) return hr;
  document_ = std::move(loaded);
  // The reload's result is ignored, because Fill reports nothing.
  Send(SheetRequest::Reload);
  return S_OK;
}

HRESULT SMSPropSheetModel::SaveFile(const std::filesystem::path& path) {
  if (const HRESULT hr = Send(SheetRequest::Write); FAILED(hr)) return hr;
  return WriteFileBytes(path, document_->SaveUtf8());
}

HRESULT RunConfigSheet(SMSPropSheetModel& sheet, std::u16string& config,
                       const std::function<bool(SMSPropSheetModel&)>& run_modal) {
  sheet.Open(config);  // a text that does not parse gives the pages a fresh root element
  if (sheet.PageCount() > 0) sheet.ShowPage(0);
  // On cancel, config keeps the caller's text; on OK, a failure from Accept is returned instead of
  // S_OK.
  if (!run_modal(sheet)) return S_FALSE;
  return sheet.Accept(&config);
}
