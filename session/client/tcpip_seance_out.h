// The outgoing connection to the service: resolving and connecting, the connection number,
// the start exchange, then serving.
#pragma once

#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/start_block.h"
#include "session/client/tcpip_seance.h"

/// The server a client connects to unless told otherwise.
inline constexpr std::u16string_view kDefaultServer = u"localhost:20002";

/// Splits "host:port" into `host` and `port`; without ':' the port is the service's default.
/// Returns false (outputs untouched) when the port is not a number from 1 to 65535.
bool SplitServerAddress(std::u16string_view server, std::u16string& host, std::uint16_t& port);

class CTCPIPSeanceOut : public CTCPIPSeance {
 public:
  /// Longest server host name kept.
  static constexpr std::size_t kMaxHostLength = 259;

  /// A connection to `host` (cut to 259 characters) at `port` that introduces itself with
  /// `app_name`, `client_number` and `client_name`, and announces deliveries on `owner_event`.
  CTCPIPSeanceOut(CWorkThread* owner, std::uint32_t session_number, std::u16string_view name,
                  std::u16string_view app_name, std::uint32_t client_number,
                  std::u16string_view client_name, std::u16string_view host, std::uint16_t port,
                  CAutoResetEvent* owner_event);
  ~CTCPIPSeanceOut() override;

  /// The low 16 bits of the connection number the service handed out (0 until it has).
  std::uint32_t ConnectionNumber() const { return connection_number_; }

  /// Sets the tag the start block carries (the command-line sender's "CNCK" unless changed).
  void SetClientTag(std::u16string_view tag);
  /// The shared constant the start block is scrambled with.
  std::uint8_t scramble_constant;

  /// Waits of the connection phases: the TCP connect, the connection number, each wait of
  /// the start exchange. Tests shorten them.
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::milliseconds connection_no_timeout{15000};
  std::chrono::milliseconds start_timeout{30000};

 protected:
  void ConnectAndServe() override;

 private:
  bool Resolve(sockaddr_in& address);
  bool Connect();
  bool AwaitConnect();
  bool ReceiveConnectionNumber();
  bool CheckConnectionNumber(const Packet& packet);
  bool StartExchange();
  bool CheckStartAck(const PacketHeader& header);

  std::u16string host_;
  std::uint16_t port_;
  StartBlock start_block_;
  std::array<std::uint8_t, kStartBlockSize> start_bytes_;  // start_block_ encoded
  std::uint32_t connection_number_ = 0;
};
