/*
 * Holds one run's exchange with the service. Converse first builds both payloads: the list's
 * document, and an empty list carrying only its credentials. It then splits the server text into
 * host and port and hands both to a Conversation. That Conversation starts an outgoing session,
 * queues SMS_SEND and SMS_SEND_STAT, and dispatches each delivered data reply through a small
 * command table. The handlers print on out_ and share the stopped_ flag that ends the wait loop;
 * clear mode adds a confirmation round.
 */
#include "push/push_conversation.h"

#include <array>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/result_text.h"
#include "push/console_output.h"
#include "push/push_texts.h"
#include "session/client/auto_reset_event.h"
#include "session/data_command.h"
#include "session/session_commands.h"
#include "session/client/session_record.h"
#include "session/client/tcpip_seance_out.h"

namespace {

/// The payloads of the two requests every run sends.
struct Requests {
  std::vector<std::uint8_t> send;
  std::vector<std::uint8_t> stat;
};

/// Puts the document of `list` into `payload`. Returns S_OK, or the failure of SaveXml.
HRESULT ListPayload(const CSMSList& list, std::vector<std::uint8_t>& payload) {
  std::u16string document;
  const HRESULT hr = list.SaveXml(&document);
  // On failure payload keeps its previous contents.
  if (SUCCEEDED(hr)) payload = PayloadFromText(document);
  return hr;
}

/// Builds both requests: `list` itself, and an empty list carrying its user and password.
HRESULT BuildRequests(const CSMSList& list, Requests& requests) {
  CSMSList stat_list;
  stat_list.username = list.username;
  stat_list.usercode = list.usercode;
  const HRESULT hr = ListPayload(list, requests.send);
  // The stat payload is built only once the send payload has succeeded.
  return FAILED(hr) ? hr : ListPayload(stat_list, requests.stat);
}

std::u16string ResultText(HRESULT code) {
  std::u16string text;
  LookupResultText(code, 0, &text);
  return text;
}

class Conversation {
 public:
  Conversation(const PushOptions& options, std::FILE* out, std::u16string_view host, std::uint16_t port)
      : clear_mode_(options.mode == PushMode::kClear),
        out_(out),
        seance_(nullptr, 1, kPushSessionName, kPushAppName, 0, kPushClientName, host, port, &event_) {
    seance_.SetClientTag(kPushClientTag);
  }

  /// Queues `requests` and handles what comes back until a reply ends the run.
  void Run(const Requests& requests, std::chrono::milliseconds event_wait) {
    // The session starts before either request is queued, and the send request is queued ahead of
    // the stat request.
    seance_.Start();
    seance_.SignalStart();
    seance_.Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND, requests.send);
    seance_.Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND_STAT, requests.stat);
    const std::array<CAutoResetEvent*, 1> events{&event_};
    while (!stopped_) {
      // Each wait, not the whole run, is bounded by event_wait; a quiet interval of that length
      // ends the run with the time-out text.
      if (WaitForEvents(events, event_wait) == kWaitTimeout) {
        PrintErrorLine(out_, WideFromTerminal(kTimeoutText));
        return;
      }
      while (RecordPtr record = seance_.TakeDelivered()) Handle(*record);
    }
  }

 private:
  using ReplyHandler = void (Conversation::*)(const Packet& packet);
  struct ReplyEntry {
    std::uint16_t command;
    ReplyHandler handler;
  };

  /// The handler of the reply `command`, or nullptr for a reply that changes nothing.
  static ReplyHandler HandlerFor(std::uint16_t command) {
    // Data replies with other commands are ignored, and the wait goes on.
    static constexpr std::array<ReplyEntry, 3> kReplies{{
        {SMS_ERROR, &Conversation::HandleError},
        {SMS_SEND_STAT, &Conversation::HandleStat},
        {SMS_SEND_CONFIRM, &Conversation::HandleConfirm},
    }};
    for (const ReplyEntry& entry : kReplies) {
      if (entry.command == command) return entry.handler;
    }
    return nullptr;
  }

  void Handle(const SessionRecord& record) {
    if (record.kind == RecordKind::kDisconnected) {
      PrintErrorLine(out_, WideFromTerminal(kUnreachableText));
      stopped_ = true;
      return;
    }
    if (record.kind != RecordKind::kReceivedPacket) return;
    const Packet& packet = static_cast<const ReceivedPacketRecord&>(record).packet;
    // Only data-class packets are treated as replies; packets of other classes are skipped.
    if (packet.header.CommandClass != CLASS_DATA) return;
    if (const ReplyHandler handler = HandlerFor(packet.header.Command)) (this->*handler)(packet);
  }

  void HandleError(const Packet& packet) {
    std::u16string message;
    std::int32_t code = 0;
    // The run stops on an error reply even when its payload cannot be read and nothing is printed.
    if (ReadErrorPayload(packet.payload, message, code) == S_OK) PrintErrorLine(out_, message);
    stopped_ = true;
  }

  void HandleStat(const Packet& packet) {
    if (packet.payload.empty()) return;  // not the answer
    // A payload with no document in it (only the terminator) reads as an empty queue.
    CSMSList queue;
    ReadListPayload(packet.payload, queue);
    PrintQueue(queue);
    // Stat mode ends once the queue is shown; clear mode waits on for the confirmation.
    if (!clear_mode_) {
      stopped_ = true;
      return;
    }
    // The received payload is sent back as it came, so the confirmation carries the same list that
    // was just printed.
    seance_.Send(kDataThreadID, 0, CLASS_DATA, SMS_SEND_CONFIRM, packet.payload);
    std::fputs(kClearQueryText.data(), out_);
  }

  void HandleConfirm(const Packet& /*packet*/) {
    std::fputs(kConfirmedText.data(), out_);
    stopped_ = true;
  }

  void PrintQueue(const CSMSList& queue) {
    if (queue.Count() == 0) {
      std::fputs(kQueryEmptyText.data(), out_);
      std::fputs("\n", out_);
      return;
    }
    for (std::size_t i = 0; i < queue.Count(); ++i) {
      const StatEntry entry = FormatStatEntry(*queue.At(i));
      PrintWide(out_, entry.prefix);
      if (entry.is_error) {
        PrintErrorLine(out_, entry.state, false);
      } else {
        PrintWide(out_, entry.state);
      }
      std::fputs("\n", out_);
    }
  }

  bool clear_mode_;
  bool stopped_ = false;
  std::FILE* out_;
  // event_ is declared before seance_, so it is constructed first and destroyed last, keeping the
  // pointer held by seance_ valid.
  CAutoResetEvent event_;
  CTCPIPSeanceOut seance_;
};

}  // namespace

std::chrono::milliseconds EventWait(const PushOptions& options) {
  // A time-out of 30 seconds becomes 30000 ms.
  return std::chrono::seconds(options.timeout_seconds);
}

int Converse(const PushOptions& options, const CSMSList& list, std::FILE* out,
             std::chrono::milliseconds event_wait) {
  Requests requests;
  // Nothing is sent when either payload fails to build.
  if (const HRESULT hr = BuildRequests(list, requests); FAILED(hr)) {
    PrintErrorLine(out, ResultText(hr));
    return kExitUsageOrInput;
  }
  std::u16string host;
  std::uint16_t port = kDefaultServicePort;
  if (!SplitServerAddress(WideFromTerminal(options.server), host, port)) {
    // A port that is no port reaches no service.
    PrintErrorLine(out, WideFromTerminal(kUnreachableText));
    return kExitDone;
  }
  Conversation conversation(options, out, host, port);
  conversation.Run(requests, event_wait);
  return kExitDone;
}
