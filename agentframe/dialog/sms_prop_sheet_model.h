// The configuration sheet apart from its widgets: the document being edited, the pages in
// order, and which of them the user has opened. Only opened pages take part in the sheet's
// requests, so a page the user never looked at cannot overwrite what the document holds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "agentframe/dialog/sms_prop_page.h"
#include "core/sms_interfaces.h"
#include "core/xml_helper.h"

/// What the sheet asks of its opened pages; the numbers are those the pages receive.
enum class SheetRequest : int {
  Write = 1,   // put the values into the document
  Reload = 2,  // set the values from the document again
};

class SMSPropSheetModel {
 public:
  /// A sheet for the configuration whose root element is `root_name` ("SMSAGENT" or
  /// "SMSACTION"), opened by `component` (not owned; it outlives the sheet). The title is
  /// the component's string `title_id`.
  SMSPropSheetModel(std::u16string root_name, std::uint32_t title_id, ISMSComponent* component);

  void AddPage(std::unique_ptr<SMSPropPage> page);
  std::size_t PageCount() const { return pages_.size(); }
  SMSPropPage& Page(std::size_t index) { return *pages_.at(index).page; }
  bool WasShown(std::size_t index) const { return pages_.at(index).shown; }

  std::uint32_t TitleId() const { return title_id_; }
  ISMSComponent* Component() const { return component_; }
  const CXMLHelper& Document() const { return *document_; }

  /// Parses the component's configuration text into the document. A text that does not
  /// parse leaves the document empty, and the pages start from a new root element.
  HRESULT Open(std::u16string_view config);

  /// The page at `index` is shown: the first time, it fills from the root element.
  void ShowPage(std::size_t index);

  /// Sends `request` to the pages shown so far. Returns the first failure of a write.
  HRESULT Send(SheetRequest request);

  /// OK: the shown pages write, and `*config` receives the document's serialisation.
  HRESULT Accept(std::u16string* config);

  /// Replaces the document by the XML file at `path` and reloads the shown pages. On any
  /// failure the document and the pages stay as they were.
  HRESULT LoadFile(const std::filesystem::path& path);

  /// The shown pages write, then the document goes to the file at `path` as UTF-8.
  HRESULT SaveFile(const std::filesystem::path& path);

 private:
  struct PageSlot {
    std::unique_ptr<SMSPropPage> page;
    bool shown = false;
  };

  /// The root element; when the document has none, the document starts afresh with one.
  XmlElement Root();

  const std::u16string root_name_;
  const std::uint32_t title_id_;
  ISMSComponent* const component_;
  std::unique_ptr<CXMLHelper> document_;
  std::vector<PageSlot> pages_;
};

/// Shows the sheet as ShowConfigDlg does: the document is parsed from `config`, the first
/// page is shown, and `run_modal` runs the sheet until the user ends it (true for OK).
/// Returns S_OK with the edited text in `config`, or S_FALSE with `config` as it was.
HRESULT RunConfigSheet(SMSPropSheetModel& sheet, std::u16string& config,
                       const std::function<bool(SMSPropSheetModel&)>& run_modal);
