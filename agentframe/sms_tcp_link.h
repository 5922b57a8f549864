// A device link over a TCP connection to a device or a serial server.
#pragma once

#include <chrono>
#include <string>

#include "agentframe/sms_link.h"

class CSMSTcpLink : public CSMSLink {
 public:
  /// A closed link to `host` (dotted IPv4 address or name) and TCP `port`.
  CSMSTcpLink(std::string host, int port);
  ~CSMSTcpLink() override;

  /// Connects (closing first), waiting at most `connect_timeout`. Returns 0 or the socket
  /// error wrapped 0x8007xxxx (refused: 0x8007274D, unknown host: 0x80072AF9, no answer
  /// in time: 0x8007274C, a port outside 1..65535: 0x80072741). Nothing is logged.
  HRESULT Open() override;
  /// Closes the socket, when open.
  void Close() override;

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }

  /// How long a connection attempt may take.
  std::chrono::milliseconds connect_timeout{10000};

 private:
  std::string host_;
  int port_;
};
