// The TelvaneModem plug-in: its one class, the AT phone agent, and the exported entry
// points that register it and hand out its factory.
#include <array>

#include "atphone/at_phone.h"
#include "core/plugin_module.h"

namespace {

const std::array kClasses{
    ComponentClass{.clsid = kATPhoneClsid,
                   .prog_id = "SMSAgent.GSMPhone",
                   .description = "GSMPhone Agent Class",
                   .display_name = "GSM Phone (AT, GSM 7.05)",
                   .threading_model = "Free",
                   .kind = ComponentKind::Agent,
                   .create = [](REFIID riid, void** object) {
                     return CreateComObject<CATPhone>(riid, object);
                   }},
};

const PluginModule kModule{
    .classes = kClasses,
    .type_library = {.libid = MakeGuid("{3CC3F976-670A-4D9B-A87A-19429B6229EB}"),
                     .description = "TelvaneModem 3.0 Type Library"},
    .app = AppIdentity{.appid = MakeGuid("{514CF48B-D6F9-49a7-9927-DAE781494F0E}"),
                       .name = "TelvaneModem"},
};

}  // namespace

TELVANE_PLUGIN_ENTRY_POINTS(kModule)
