/*
 * Wraps a TCP connection as a device link: Open closes any earlier socket, connects within
 * connect_timeout, and hands the socket to the base link as a socket that keeps NUL bytes.
 */
#include "agentframe/sms_tcp_link.h"

#include <utility>

#include "agentframe/tcp_connect.h"

CSMSTcpLink::CSMSTcpLink(std::string host, int port) : host_(std::move(host)), port_(port) {}

CSMSTcpLink::~CSMSTcpLink() { Close(); }

HRESULT CSMSTcpLink::Open() {
  Close();
  UniqueFd socket;
  const HRESULT result = ConnectTcp(host_, port_, connect_timeout, &socket);
  if (SUCCEEDED(result)) AttachConnection(socket.Release(), {.socket = true, .drop_nul = false});
  return result;
}

void CSMSTcpLink::Close() { CloseConnection(); }
