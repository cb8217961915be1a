// luxsim's loopback TCP over Winsock.
#include "loopback.h"

#include <QString>

#include <algorithm>
#include <cstdio>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace loopback {

namespace {

// Winsock is started once, before the first socket, and kept for the life of the process.
bool started()
{
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}

void sayError(const char *what, int port)
{
    const int code = WSAGetLastError();
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QString();
    LocalFree(text);
    std::fprintf(stderr, "luxsim: %s 127.0.0.1:%d: %s (%d)\n", what, port, qPrintable(message), code);
}

} // namespace

Socket listen(int port)
{
    if (!started()) {
        std::fprintf(stderr, "luxsim: Winsock did not start\n");
        return kNone;
    }
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        sayError("socket for", port);
        return kNone;
    }
    // Winsock's SO_REUSEADDR would let a second listener take a port in use; this forbids it.
    const BOOL on = TRUE;
    ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on), sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(u_short(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || ::listen(listener, 1) != 0) {
        sayError("listen on", port);
        ::closesocket(listener);
        return kNone;
    }
    return Socket(listener);
}

Socket accept(Socket listener)
{
    const SOCKET client = ::accept(SOCKET(listener), nullptr, nullptr);
    if (client == INVALID_SOCKET)
        return kNone;
    const BOOL on = TRUE;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return Socket(client);
}

qsizetype receive(Socket socket, char *buffer, qsizetype size)
{
    return ::recv(SOCKET(socket), buffer, int(size), 0);
}

void send(Socket socket, QByteArrayView bytes)
{
    [[maybe_unused]] const int sent = ::send(SOCKET(socket), bytes.data(), int(bytes.size()), 0);
}

void close(Socket socket)
{
    if (socket != kNone)
        ::closesocket(SOCKET(socket));
}

Ready wait(Socket listener, Socket client, std::chrono::steady_clock::duration wait)
{
    fd_set readable;
    FD_ZERO(&readable);
    if (listener != kNone)
        FD_SET(SOCKET(listener), &readable);
    if (client != kNone)
        FD_SET(SOCKET(client), &readable);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::max(wait, std::chrono::steady_clock::duration::zero()));
    timeval timeout{ long(micros.count() / 1'000'000), long(micros.count() % 1'000'000) };
    if (readable.fd_count == 0) {
        // select() with no socket fails at once on Windows instead of waiting.
        Sleep(DWORD(micros.count() / 1000));
        return {};
    }
    // A hang-up or a reset shows as readable: the next receive() says which.
    ::select(0, &readable, nullptr, nullptr, &timeout);
    return Ready{ listener != kNone && FD_ISSET(SOCKET(listener), &readable),
                  client != kNone && FD_ISSET(SOCKET(client), &readable) };
}

} // namespace loopback
