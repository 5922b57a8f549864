// A sheet page for tests: one text value in one attribute, counting the writes it is asked for.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "agentframe/dialog/sms_prop_page.h"
#include "agentframe/dialog/text_field.h"

class NotePage : public SMSPropPage {
 public:
  NotePage(std::u16string attr, std::u16string initial) : value(std::move(initial), 128), attr_(std::move(attr)) {}
  std::u16string_view Caption() const override { return attr_; }
  void Fill(const CXMLHelper& xml, XmlElement root) override { value.Fill(xml, root, attr_); }
  HRESULT Write(CXMLHelper& xml, XmlElement root) const override {
    ++writes;
    return value.Write(xml, root, attr_);
  }

  TextField value;
  mutable int writes = 0;

 private:
  std::u16string attr_;
};
