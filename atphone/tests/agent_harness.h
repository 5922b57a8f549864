// A CATPhone as the tests drive it: created through its factory function, with the
// link's waits and the listing pause shortened so that no test sits through a real wait.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "atphone/at_phone.h"
#include "platform/bstr.h"

using namespace std::chrono_literals;

/// Waits short enough for tests, long enough for a loaded machine's loopback.
inline constexpr LinkWaits kShortWaits{.write = 2000ms, .receive = 400ms, .silence = 40ms};

/// A new agent with short waits, whose library is `module_file` (empty: the test program).
inline ComPtr<CATPhone> NewAgent(const std::filesystem::path& module_file = {}) {
  void* agent = nullptr;
  CreateComObject<CATPhone>(ISMSAgent::iid, &agent, module_file);
  ComPtr<CATPhone> owned = ComPtr<CATPhone>::Attach(
      static_cast<CATPhone*>(static_cast<ISMSAgent*>(agent)));
  owned->link_waits = kShortWaits;
  owned->listing_pause = 0ms;
  return owned;
}

/// Connect with `config`.
inline HRESULT ConnectWith(const ComPtr<CATPhone>& agent, std::u16string_view config) {
  const BStr text(config);
  return agent->Connect(text.Get(), 0);
}

/// The text of a BSTR out-parameter call; `result` receives the call's result.
template <class Call>
std::u16string TextOf(Call&& call, HRESULT* result) {
  BStr out;
  *result = call(out.Put());
  return std::u16string(out.View());
}
