// A minimal action: answers each message of the list with a copy of its text behind a
// configurable prefix. With the setting `to`, the answers go to that number instead, and a
// run given no message (a task's) sends the prefix alone to it. It exercises the component
// frame the way the real plug-ins do.
#include <array>

#include "core/plugin_module.h"
#include "core/sms_component.h"
#include "core/sms_list.h"

namespace {

// The class identifier registered in kClasses below.
constexpr CLSID kTestActionClsid = MakeGuid("{6A0E5C1B-3F2D-4C8E-9B7A-1D2E3F405162}");

// Built-in texts for ids 101 and 102, which are the class name and description given to the
// component frame.
const StringTable kRussianStrings{
    {101, u"Тестовое действие"},
    {102, u"Отвечает на каждое сообщение копией его текста с приставкой"},
};

class CTestAction final : public ISMSComponentImpl<ISMSAction, ISMSComponent> {
 public:
  CTestAction()
      : ISMSComponentImpl({.class_name_id = 101,
                           .description_id = 102,
                           .builtin = &kRussianStrings,
                           .config_root = u"SMSACTION",
                           .module_file = {}}) {}

  // The first and LONG arguments are ignored; only the configuration and the message list are
  // used.
  HRESULT Execute(IUnknown*, BSTR config, LONG, BSTR* messages) override {
    return Guarded([&] { return Answer(config, messages); });
  }

 protected:
  // IUnknown resolves to the ISMSAction base; any other interface is refused with a null pointer.
  void* InterfaceFor(REFIID riid) override {
    if (riid == IUnknown::iid || riid == ISMSAction::iid) return static_cast<ISMSAction*>(this);
    if (riid == ISMSComponent::iid) return static_cast<ISMSComponent*>(this);
    return nullptr;
  }

  // A setting absent from the XML leaves the current value, so prefix_ stays "echo: " until one is
  // read.
  HRESULT ReadSettings(const CXMLHelper& xml, XmlElement root) override {
    std::u16string prefix;
    if (SUCCEEDED(xml.GetText(root, u"prefix", &prefix))) prefix_ = std::move(prefix);
    std::u16string to;
    if (SUCCEEDED(xml.GetText(root, u"to", &to))) to_ = std::move(to);
    return S_OK;
  }

  // `to` is written only when set, and only after prefix was written without failure.
  HRESULT WriteSettings(CXMLHelper& xml, XmlElement root) override {
    if (const HRESULT hr = xml.SetValue(root, u"prefix", prefix_); FAILED(hr) || to_.empty()) return hr;
    return xml.SetValue(root, u"to", to_);
  }

 private:
  HRESULT Answer(BSTR config, BSTR* messages) {
    if (!messages) return E_POINTER;
    // A non-empty configuration is applied before the list is read; an empty one keeps the current
    // settings.
    if (SysStringLen(config) != 0) {
      if (const HRESULT hr = SetConfigStr(config); FAILED(hr)) return hr;
    }
    CSMSList incoming;
    // *messages is both the input list and, on success, the output. Any failure before the replies
    // are serialised returns it untouched.
    if (const HRESULT hr = incoming.LoadXml(BstrView(*messages)); FAILED(hr)) return hr;
    CSMSList replies;
    for (std::size_t i = 0; i < incoming.Count(); ++i) {
      // The copy keeps the original's phone, so without `to` the answer goes back to that number.
      std::unique_ptr<CSMSMessage> reply = incoming.At(i)->CopyTo();
      reply->sms_text = prefix_ + reply->sms_text;
      if (!to_.empty()) reply->phone = to_;
      replies.Add(std::move(reply));
    }
    // With no `to` and no message, the result is an empty list.
    if (incoming.Count() == 0 && !to_.empty()) {
      auto message = std::make_unique<CSMSMessage>();
      message->phone = to_;
      message->sms_text = prefix_;
      replies.Add(std::move(message));
    }
    std::u16string text;
    if (const HRESULT hr = replies.SaveXml(&text); FAILED(hr)) return hr;
    // The input string is freed only after SaveXml succeeded.
    SysFreeString(*messages);
    *messages = BstrFromView(text);
    // When the new string cannot be made, *messages is left null and E_OUTOFMEMORY is returned.
    return *messages ? S_OK : E_OUTOFMEMORY;
  }

  std::u16string prefix_ = u"echo: ";
  std::u16string to_;
};

// The single class; its create function builds a CTestAction for the requested interface.
const std::array kClasses{
    ComponentClass{.clsid = kTestActionClsid,
                   .prog_id = "SMSAction.TelvaneTest",
                   .description = "SMSAction TelvaneTest Class",
                   .display_name = "Telvane test action",
                   .threading_model = "Both",
                   .kind = ComponentKind::Action,
                   .create = [](REFIID riid, void** object) {
                     return CreateComObject<CTestAction>(riid, object);
                   }},
};

const PluginModule kModule{
    .classes = kClasses,
    .type_library = {.libid = MakeGuid("{0C7B2A94-5E61-4F3A-8D29-7B1C6E5F4A30}"),
                     .description = "TelvaneTestAction 3.0 Type Library"},
    .app = AppIdentity{.appid = MakeGuid("{2F6D8E1A-4B3C-4D5E-8F70-91A2B3C4D5E6}"),
                       .name = "TelvaneTestAction"},
};

}  // namespace

// The module's exported entry points are generated from kModule.
TELVANE_PLUGIN_ENTRY_POINTS(kModule)
