// One XML document with the few operations message and configuration XML need: find and
// append child elements, and typed attribute access. UTF-8 inside, UTF-16 at the boundary.
//
// Serialisation has no declaration and no indentation; attributes keep the order in which
// they were first set. Attribute values keep line breaks, tabs and carriage returns: they
// are written as character references, and literal ones in foreign input are kept as they
// are rather than folded into spaces, so any text survives a write and a read unchanged.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hresult.h"
#include "platform/systemtime.h"

/// A handle to an element of a CXMLHelper's document; valid while the document is. A
/// default-constructed handle is "none" (for a parent: the document itself).
using XmlElement = pugi::xml_node;

class CXMLHelper {
 public:
  /// Starts with an empty document.
  CXMLHelper();
  CXMLHelper(const CXMLHelper&) = delete;
  CXMLHelper& operator=(const CXMLHelper&) = delete;

  /// Replaces the document by the parse of `text`. Returns S_OK, or E_FAIL (the document is
  /// then empty) when the text is not well-formed XML with an element. Handles into the old
  /// document become invalid.
  HRESULT Load(std::u16string_view text);

  /// Load from UTF-8 text.
  HRESULT LoadUtf8(std::string_view text);

  /// The document's serialisation (no declaration, no indentation). May throw bad_alloc.
  std::u16string Save() const;

  /// Save as UTF-8 text.
  std::string SaveUtf8() const;

  /// Discards the document and starts a fresh empty one.
  void Reset();

  /// Finds the first direct child element of `parent` (the document when none) named `name`
  /// exactly and, when `name_value` is given, with an attribute `name` equal to it.
  /// Returns S_OK with `*out` set, or E_FAIL with `*out` none.
  HRESULT FindElement(XmlElement parent, std::u16string_view name,
                      std::optional<std::u16string_view> name_value, XmlElement* out) const;

  /// Appends a new element `name` as the last child of `parent` (the document when none),
  /// with the attribute `name` set when `name_value` is non-empty. Returns S_OK with
  /// `*out` set; E_INVALIDARG for a name that is not an XML name; E_FAIL when `parent`
  /// cannot hold elements.
  HRESULT AppendElement(XmlElement parent, std::u16string_view name,
                        std::optional<std::u16string_view> name_value, XmlElement* out);

  /// Reads attribute `attr` of `element` as text. E_FAIL (and `*out` untouched) when the
  /// element or the attribute is missing.
  HRESULT GetText(XmlElement element, std::u16string_view attr, std::u16string* out) const;

  /// Reads attribute `attr` as a strict signed decimal 32-bit integer. E_FAIL when missing,
  /// DISP_E_TYPEMISMATCH when not such a number; `*out` is untouched on any failure.
  HRESULT GetInt(XmlElement element, std::u16string_view attr, std::int32_t* out) const;

  /// Reads attribute `attr` as a decimal count of 100-ns intervals since 1601-01-01.
  /// E_FAIL when missing, DISP_E_TYPEMISMATCH when not a number or not a date; `*out` is
  /// untouched on any failure.
  HRESULT GetTime(XmlElement element, std::u16string_view attr, SYSTEMTIME* out) const;

  /// Creates or replaces attribute `attr` with `value` in signed decimal. E_FAIL when
  /// `element` is not an element, E_INVALIDARG for an attribute name that is not an XML name.
  HRESULT SetValue(XmlElement element, std::u16string_view attr, std::int32_t value);

  /// Creates or replaces attribute `attr` with the text `value`; failures as for the integer.
  HRESULT SetValue(XmlElement element, std::u16string_view attr, std::u16string_view value);

  /// Creates or replaces attribute `attr` with the decimal 100-ns count of `value`; failures
  /// as for SetValue, and E_INVALIDARG when `value` is not a valid date.
  HRESULT SetTime(XmlElement element, std::u16string_view attr, const SYSTEMTIME& value);

  /// Creates or replaces attribute `attr` (UTF-8, NUL-terminated) with the UTF-8 `value`. The
  /// primitive under the SetValue family, for callers that already hold UTF-8.
  static HRESULT SetUtf8(XmlElement element, const char* attr, std::string_view value);

  /// Appends attribute `attr` without looking for an existing one, for writers that fill a
  /// fresh element: `attr` must be a valid XML name the element does not have yet.
  static HRESULT AppendUtf8Attribute(XmlElement element, const char* attr, std::string_view value);

 private:
  HRESULT ParseBuffer();

  pugi::xml_document document_;
  std::string buffer_;  // the parsed text; the document points into it
};
