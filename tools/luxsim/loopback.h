#pragma once

// TCP on 127.0.0.1 for luxsim's gateway modes: the POSIX sockets or Winsock behind one face.
#include <QByteArrayView>

#include <chrono>
#include <cstdint>

namespace loopback {

using Socket = std::intptr_t;
constexpr Socket kNone = -1;

// A listening socket on 127.0.0.1:port that no other program can share, or kNone (said on
// standard error).
Socket listen(int port);
// The connection waiting on the listener, with Nagle's delay off; kNone when there is none.
Socket accept(Socket listener);
// What arrived; 0 or less when the client hung up or the connection failed.
qsizetype receive(Socket socket, char *buffer, qsizetype size);
// A client gone mid-write is a closed connection, not the end of luxsim.
void send(Socket socket, QByteArrayView bytes);
void close(Socket socket);

struct Ready
{
    bool listener = false; // a connection is waiting
    bool client = false;   // bytes arrived, or the client hung up
};
// Until the listener (unless kNone) has a connection, the client (unless kNone) has something
// to read, or the wait is over.
Ready wait(Socket listener, Socket client, std::chrono::steady_clock::duration wait);

} // namespace loopback
