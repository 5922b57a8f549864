/*
 * Carries out start, stop and status through a ServiceControl, turning the outcome into one line
 * for the user and an exit code. For start and stop, a failing HRESULT found in the table gets its
 * fixed line, and any other failure gets its hex code. Status maps the queried state through its
 * own table of lines and exit codes.
 */
#include "gateway/daemon/daemon_control.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "platform/exit_codes.h"

namespace {

struct OutcomeText {
  HRESULT code;
  std::string_view text;
};

const OutcomeText kOutcomeTexts[] = {
    {HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING), "Telvane3 is already running"},
    {HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE), "Telvane3 is not running"},
    {HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST), "Telvane3 is not installed"},
    {HRESULT_FROM_WIN32(ERROR_SERVICE_REQUEST_TIMEOUT), "Telvane3 did not answer in time"},
    {HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED), "Telvane3 ended while starting; its log tells why"},
};

struct StateText {
  ServiceState state;
  std::string_view text;
  int exit_code;
};

constexpr StateText kStateTexts[] = {
    {ServiceState::Running, "Telvane3 is running", kExitOk},
    {ServiceState::Stopped, "Telvane3 is stopped", kExitStatusStopped},
    {ServiceState::NotInstalled, "Telvane3 is not installed", kExitStatusUnknown},
    {ServiceState::Other, "Telvane3 is starting or stopping", kExitStatusUnknown},
};

std::string FailureText(HRESULT hr) {
  const auto row = std::find_if(std::begin(kOutcomeTexts), std::end(kOutcomeTexts), [&](const OutcomeText& r) { return r.code == hr; });
  if (row != std::end(kOutcomeTexts)) return std::string(row->text);
  std::array<char, 48> text{};
  // The longest line this can produce, the prefix plus eight hex digits, is 36 characters and fits
  // the buffer. For example, E_FAIL gives code 0x80004005.
  std::snprintf(text.data(), text.size(), "Telvane3 failed with code 0x%08X", static_cast<unsigned>(hr));
  return text.data();
}

int ReportStatus(ServiceControl& control, std::string* report) {
  const ServiceState state = control.Query();
  const auto row = std::find_if(std::begin(kStateTexts), std::end(kStateTexts), [&](const StateText& r) { return r.state == state; });
  *report = row->text;  // every state has its row
  return row->exit_code;
}

}  // namespace

int RunServiceCommand(DaemonCommand command, ServiceControl& control, std::string* report) {
  if (command == DaemonCommand::Status) return ReportStatus(control, report);
  const bool starting = command == DaemonCommand::Start;
  // The starting flag picks both the control call and the success line.
  const HRESULT hr = starting ? control.Start() : control.Stop();
  *report = SUCCEEDED(hr) ? (starting ? "Telvane3 started" : "Telvane3 stopped") : FailureText(hr);
  // Any failed start or stop exits with kExitFailure, whichever line FailureText chose.
  return SUCCEEDED(hr) ? kExitOk : kExitFailure;
}
