/*
 * Builds the mailto link for a support report, percent-escaping the subject and body.
 */
#include "agentframe/dialog/mail_link.h"

namespace {

void AppendEscaped(std::u16string& link, std::u16string_view text) {
  for (const char16_t c : text) {
    switch (c) {
      // A CR is dropped, so a CR LF line end becomes a single %0A.
      case u'\r': break;
      case u'\n': link += u"%0A"; break;
      case u'"': link += u"%22"; break;
      case u' ': link += u"%20"; break;
      case u'%': link += u"%25"; break;
      case u'&': link += u"%26"; break;
      case u'#': link += u"%23"; break;
      default: link += c;
    }
  }
}

}  // namespace

std::u16string SupportMailLink(std::u16string_view body, std::u16string_view address) {
  std::u16string link = u"mailto:";
  link += address;
  link += u"?subject=";
  AppendEscaped(link, u"The SMS device has problem.");
  link += u"&body=";
  AppendEscaped(link, body);
  return link;
}
