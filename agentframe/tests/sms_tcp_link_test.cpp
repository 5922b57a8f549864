// Connecting a TCP link: names and addresses, the socket errors of a failed connection, and
// writing to a peer that went away.
#include "agentframe/sms_tcp_link.h"

#include <gtest/gtest.h>

#include "agentframe/tests/link_test_peers.h"
#include "core/result_codes.h"
#include "platform/win_error.h"
#include "testsupport/temp_dir.h"

namespace {

// A numeric address and a name both connect; the one listener accepts each link in turn.
TEST(TcpLink, ConnectsToAnAddressOrAName) {
  link_test::Listener listener;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    CSMSTcpLink link(host, listener.Port());
    ASSERT_EQ(link.Open(), S_OK);
    const UniqueFd device = listener.Accept();
    ASSERT_TRUE(device.Valid());
    EXPECT_EQ(link.SendLine("AT"), S_OK);
    EXPECT_EQ(link_test::ReadUntilQuiet(device.Get()), "AT\r");
  }
}

TEST(TcpLink, FailedConnectionsGiveTheSocketErrorAndLogNothing) {
  TempDir dir;
  int closed_port = 0;
  {
    link_test::Listener gone;
    closed_port = gone.Port();
  }
  struct Case {
    const char* host;
    int port;
    HRESULT result;
  };
  // Port 0 and port 70000, beyond the 16-bit port range, both fail as an unavailable address.
  const Case cases[] = {
      {"127.0.0.1", closed_port, HRESULT_FROM_WIN32(WSAECONNREFUSED)},
      {"127.0.0.1", 0, HRESULT_FROM_WIN32(WSAEADDRNOTAVAIL)},
      {"127.0.0.1", 70000, HRESULT_FROM_WIN32(WSAEADDRNOTAVAIL)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.host << ":" << c.port);
    CSMSTcpLink link(c.host, c.port);
    link.SetLogPath(dir / "tcp.log");
    EXPECT_EQ(link.Open(), c.result);
  }
  // Pins the mapped code to its fixed Windows value.
  EXPECT_EQ(HRESULT_FROM_WIN32(WSAECONNREFUSED), MakeHResult(0x8007274D));
  // The log path was set, yet no failed Open created the log.
  EXPECT_FALSE(std::filesystem::exists(dir / "tcp.log"));
}

TEST(TcpLink, AnUnknownHostIsAResolverError) {
  // The .invalid domain never resolves.
  CSMSTcpLink link("no-such-host.invalid", 20002);
  const HRESULT result = link.Open();
  // A resolver that cannot reach its servers says "try again" instead of "no such host".
  EXPECT_TRUE(result == HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND) ||
              result == HRESULT_FROM_WIN32(WSATRY_AGAIN))
      << std::hex << result;
}

TEST(TcpLink, WritingToAVanishedPeerFailsWithoutASignal) {
  link_test::Listener listener;
  CSMSTcpLink link("127.0.0.1", listener.Port());
  ASSERT_EQ(link.Open(), S_OK);
  // The peer's socket is reset at once; early writes can still succeed until the reset comes back,
  // hence up to 1000 tries.
  listener.Accept().Reset();
  HRESULT result = S_OK;
  for (int i = 0; i < 1000 && SUCCEEDED(result); ++i) result = link.SendChar('A', false);
  // Reaching this line means no write raised a SIGPIPE, which would have ended the process.
  EXPECT_TRUE(result == HResultFromErrno(EPIPE) || result == HResultFromErrno(ECONNRESET))
      << std::hex << result;
}

}  // namespace
