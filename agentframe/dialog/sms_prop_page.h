// One page of a component's configuration sheet, apart from its widgets: the values its
// controls show, set from the attributes of the configuration's root element and written
// back to them. A widget page binds its controls to these values.
#pragma once

#include <string_view>

#include "core/xml_helper.h"
#include "platform/hresult.h"

class SMSPropPage {
 public:
  SMSPropPage() = default;
  SMSPropPage(const SMSPropPage&) = delete;
  SMSPropPage& operator=(const SMSPropPage&) = delete;
  virtual ~SMSPropPage() = default;

  /// The tab's caption.
  virtual std::u16string_view Caption() const = 0;

  /// Sets the values from the attributes of `root` that are present; a value whose
  /// attribute is absent or unreadable stays as it is.
  virtual void Fill(const CXMLHelper& xml, XmlElement root) = 0;

  /// Writes the values into their attributes of `root`. Returns the first failure.
  virtual HRESULT Write(CXMLHelper& xml, XmlElement root) const = 0;
};
