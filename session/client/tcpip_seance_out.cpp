/*
 * Makes the outgoing connection to the service. It resolves the host, starts the connect and waits
 * for it, reads the connection-number packet and checks the kernel major version. It then sends
 * the scrambled start block and waits for its acknowledgement, and only then serves. Each phase
 * logs its own failure and returns false, and Run then does the cleanup. The start block is
 * encoded when the session is built or its tag changes, and is stamped with the connection number
 * and local time just before sending.
 */
#include "session/client/tcpip_seance_out.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <charconv>

#include "platform/utf.h"
#include "session/connection_number.h"
#include "session/client/log_text.h"
#include "session/session_commands.h"
#include "session/start_scrambler.h"

namespace {

/// What a failed wait of a connection phase logs, by how it failed.
struct PhaseTexts {
  std::u16string_view timeout;
  std::u16string_view closed;
  std::u16string_view damaged;
};

// Log texts for a failed wait for the connection-number packet.
constexpr PhaseTexts kConnectionNoTexts{
    u"Превышено время ожидания приёма номера соединения",
    u"Ошибка звершения процедуры соединения. Отключение со стороны сети",
    u"Ошибка звершения процедуры соединения. Сбой в пакете приёма номера соединения",
};

// Log texts for a failed start exchange, used for both the write and the read.
constexpr PhaseTexts kStartTexts{
    u"Тайм-аут подтверждения стартового пакета",
    u"Стартовый обмен не завершён. Отключение со стороны сети",
    u"Стартовый обмен не завершён. Сбой в пакете подтверждения",
};

/// The text for `result` from `texts`, or none (stopped, or already logged).
std::u16string_view PhaseFailureText(PhaseResult result, const PhaseTexts& texts) {
  // Stopped and failed results get no text: a stop ends quietly, and failures were logged where
  // they happened.
  switch (result) {
    case PhaseResult::kTimeout: return texts.timeout;
    case PhaseResult::kClosed: return texts.closed;
    case PhaseResult::kDamaged: return texts.damaged;
    default: return {};
  }
}

// The sender's tag; the desktop client sets its own.
constexpr std::u16string_view kDefaultClientTag = u"CNCK";

std::u16string LocalComputerName() {
  char name[256] = {};
  // Passing one byte less than the buffer size keeps a terminating zero even when the name is cut;
  // on failure the name is empty.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return Utf16FromUtf8(name);
}

}  // namespace

bool SplitServerAddress(std::u16string_view server, std::u16string& host, std::uint16_t& port) {
  // Splits at the last colon. Example: "srv:20002" gives srv and 20002, and "srv" gives srv with
  // the default port. "srv:", "srv:0", "srv:70000" and "srv:8x" all return false.
  const std::size_t colon = server.rfind(u':');
  if (colon == std::u16string_view::npos) {
    host = server;
    port = kDefaultServicePort;
    return true;
  }
  const std::string digits = Utf8FromUtf16(server.substr(colon + 1));
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value == 0 || value > UINT16_MAX) {
    return false;
  }
  host = server.substr(0, colon);
  port = static_cast<std::uint16_t>(value);
  return true;
}

CTCPIPSeanceOut::CTCPIPSeanceOut(CWorkThread* owner, std::uint32_t session_number,
                                 std::u16string_view name, std::u16string_view app_name,
                                 std::uint32_t client_number, std::u16string_view client_name,
                                 std::u16string_view host, std::uint16_t port,
                                 CAutoResetEvent* owner_event)
    : CTCPIPSeance(owner, session_number, name, owner_event),
      scramble_constant(kStartScrambleConstant),
      host_(host.substr(0, kMaxHostLength)),
      port_(port) {
  // Filled on the owner's thread; the encoding below must follow any change to start_block_.
  start_block_.ComputerName = LocalComputerName();
  start_block_.AppName = app_name;
  start_block_.ClientNumber = client_number;
  start_block_.ClientName = client_name;
  start_block_.ClientTag = kDefaultClientTag;
  // Encoded here, on the owner's thread: the first use of the ANSI page in a process builds
  // its tables, which takes long enough (hundreds of ms in a checked build) to stall the
  // connection procedure between the connection number and the start packet.
  start_bytes_ = EncodeStartBlock(start_block_);
}

void CTCPIPSeanceOut::SetClientTag(std::u16string_view tag) {
  start_block_.ClientTag = tag;
  // Re-encoded so start_bytes_ stays in step with start_block_.
  start_bytes_ = EncodeStartBlock(start_block_);
}

CTCPIPSeanceOut::~CTCPIPSeanceOut() { Stop(); }

void CTCPIPSeanceOut::ConnectAndServe() {
  // Each phase runs only if the one before succeeded.
  if (Connect() && ReceiveConnectionNumber() && StartExchange()) Serve();
}

bool CTCPIPSeanceOut::Resolve(sockaddr_in& address) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  const std::string host = Utf8FromUtf16(host_);
  // A numeric address skips name resolution; a name is resolved to its first IPv4 result.
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return true;
  Log(kLogTrace, u"Разрешение имени сервера");
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (error != 0) {
    // The getaddrinfo error is logged as its Windows error number.
    Log(kLogWarning, u"Ошибка выполнения gethostbyname: " + DecimalText(WinErrorFromAddrInfo(error)));
    return false;
  }
  address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  Log(kLogTrace, u"Разрешение имени сервера выполнено");
  return true;
}

bool CTCPIPSeanceOut::Connect() {
  sockaddr_in address;
  if (!OpenSocket() || !Resolve(address)) return false;
  // Recorded before connecting, so every received packet delivered later carries it.
  server_address_ = address.sin_addr.s_addr;
  Log(kLogTrace, u"Соединение устанавливается");
  const DWORD error = StartConnect(address);
  if (error != 0) {
    Log(kLogWarning, u"Соединение не установлено. Ошибка: " + DecimalText(error));
    return false;
  }
  return AwaitConnect();
}

bool CTCPIPSeanceOut::AwaitConnect() {
  // Writability marks the end of the connect attempt; ConnectError then tells success from
  // failure.
  const SocketWakeup wakeup = WaitForWork(POLLOUT, false, connect_timeout);
  if (wakeup.stopped) return false;
  if (wakeup.timed_out) {
    Log(kLogWarning, u"Превышено время ожидания соединения");
    return false;
  }
  const DWORD error = ConnectError();
  if (error != 0) {
    Log(kLogWarning, u"Ошибка звершения процедуры соединения. Ошибка: " + DecimalText(error));
    return false;
  }
  Log(kLogTrace, u"Соединение произведено");
  return true;
}

bool CTCPIPSeanceOut::ReceiveConnectionNumber() {
  Packet packet;
  const PhaseResult result = ReadPacketWithin(connection_no_timeout, packet);
  if (result != PhaseResult::kDone) {
    const std::u16string_view text = PhaseFailureText(result, kConnectionNoTexts);
    if (!text.empty()) Log(kLogWarning, text);
    return false;
  }
  return CheckConnectionNumber(packet);
}

bool CTCPIPSeanceOut::CheckConnectionNumber(const Packet& packet) {
  ConnectionNoPayload value;
  // Checks in order: the command, the payload decoding, then only the major version.
  if (packet.header.CommandClass != CLASS_KERNEL || packet.header.Command != CMD_CONNECTION_NO) {
    Log(kLogWarning, u"Ошибка звершения процедуры соединения. Принятая команда не является номером соединения");
    return false;
  }
  if (FAILED(DecodeConnectionNo(packet.payload, value))) {
    Log(kLogWarning, kConnectionNoTexts.damaged);
    return false;
  }
  if (value.KernelMajor != start_block_.VersionMajor) {
    Log(kLogWarning, u"Ошибка звершения процедуры соединения. Версия ядра (" + DecimalText(value.KernelMajor) +
                         u"." + DecimalText(value.KernelMinor) + u") не совпала с версией клиента");
    return false;
  }
  // The number travels in 32 bits; the client keeps the 16 its packet headers can carry.
  connection_number_ = static_cast<std::uint16_t>(value.ConnectionNumber);
  Log(kLogTrace, u"Процедура соединения завершена, номер соединения дальний: " + DecimalText(Number()) +
                     u" локальный: " + DecimalText(connection_number_));
  return true;
}

bool CTCPIPSeanceOut::StartExchange() {
  // The encoded bytes are stamped just before sending, with the number received a moment earlier
  // and the current local time.
  StampStartBlock(start_bytes_, connection_number_, GetLocalTime());
  PacketHeader header;
  header.CommandClass = CLASS_KERNEL;
  header.Command = CMD_START;
  std::vector<std::uint8_t> wire;
  if (FAILED(EncodePacket(header, BuildStartPayload(start_bytes_, scramble_constant), wire))) return false;
  // The write and the read each get start_timeout, so the exchange can take up to twice that.
  PhaseResult result = WriteAllWithin(wire, start_timeout);
  if (result == PhaseResult::kDone) {
    Log(kLogTrace, u"Стартовый обмен. Завершение отправки стартового пакета");
    Packet answer;
    result = ReadPacketWithin(start_timeout, answer);
    if (result == PhaseResult::kDone) return CheckStartAck(answer.header);
  }
  const std::u16string_view text = PhaseFailureText(result, kStartTexts);
  if (!text.empty()) Log(kLogWarning, text);
  return false;
}

bool CTCPIPSeanceOut::CheckStartAck(const PacketHeader& header) {
  // The answer must be an acknowledgement, and it must acknowledge CMD_START.
  if (!IsAck(header)) {
    Log(kLogWarning, u"Стартовый обмен не завершён. Принятая команда не является подтверждением приёма");
    return false;
  }
  if (header.AckClass != CLASS_KERNEL || header.AckCommand != CMD_START) {
    Log(kLogWarning, u"Стартовый обмен не завершён. Подтверждение не совпало с переданным пакетом");
    return false;
  }
  Log(kLogTrace, u"Стартовый обмен прошёл успешно");
  return true;
}
