// luxsim's loopback TCP over the POSIX sockets.
#include "loopback.h"

#include <algorithm>
#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback {

// Wraps blocking POSIX TCP calls for one listener and one client at a time, with file descriptors
// passed as Socket values and kNone standing for no socket. wait() tells when accept() has a
// connection to take or receive() has something to read, and close() ends either kind of socket.
// Failure to listen is reported on standard error.
Socket listen(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // A port a luxsim just left (TIME_WAIT) is free again at once; one still listened on is not.
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(quint16(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(listener, 1) != 0) {
        // Printed before the close, which could overwrite errno.
        std::perror("luxsim: listen");
        if (listener >= 0)
            ::close(listener);
        return kNone;
    }
    return listener;
}

Socket accept(Socket listener)
{
    // An accepted socket does not inherit close-on-exec from the listener, so it is asked for
    // again.
    const int client = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return kNone;
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return client;
}

qsizetype receive(Socket socket, char *buffer, qsizetype size)
{
    return ::read(int(socket), buffer, size_t(size));
}

void send(Socket socket, QByteArrayView bytes)
{
    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which by
    // default ends the process.
    [[maybe_unused]] const ssize_t sent = ::send(int(socket), bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
}

void close(Socket socket)
{
    if (socket != kNone)
        ::close(int(socket));
}

Ready wait(Socket listener, Socket client, std::chrono::steady_clock::duration wait)
{
    // poll skips negative descriptors and leaves their revents 0, so kNone needs no special case.
    pollfd fds[2] = { { int(listener), POLLIN, 0 }, { int(client), POLLIN, 0 } };
    // A deadline already past gives a negative wait, which ppoll would reject; zero makes it just
    // look and return.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(wait, std::chrono::steady_clock::duration::zero()));
    // The nanosecond part must stay below one second: 1.5 s becomes 1 and 500,000,000.
    const timespec timeout{ time_t(nanos.count() / 1'000'000'000), long(nanos.count() % 1'000'000'000) };
    ::ppoll(fds, 2, &timeout, nullptr);
    // POLLHUP and POLLERR arrive unasked; counting them as client activity lets the next receive()
    // discover the hang-up.
    return Ready{ (fds[0].revents & POLLIN) != 0, (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 };
}

} // namespace loopback
