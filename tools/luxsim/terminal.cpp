#include "terminal.h"

#include "linerate.h"
#include "rawterminal.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

Terminal::Terminal()
{
    const auto pair = openRawTerminalPair();
    if (!pair)
        return;
    ::close(pair->slave);
    m_master = pair->master;
    m_slavePath = pair->slavePath;

    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);

    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0 && inotify_add_watch(m_watch, QFile::encodeName(m_slavePath).constData(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(m_watch);
        m_watch = -1;
    }
}

Terminal::~Terminal()
{
    if (m_watch >= 0)
        ::close(m_watch);
    if (m_master >= 0)
        ::close(m_master);
}

bool Terminal::farEndOpen() const
{
    pollfd pfd{ m_master, POLLIN, 0 };
    return ::poll(&pfd, 1, 0) >= 0 && !(pfd.revents & POLLHUP);
}

Terminal::Changes Terminal::changesSinceLastLook()
{
    Changes changes;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t n = m_watch >= 0 ? ::read(m_watch, events, sizeof events) : -1;
        if (n <= 0)
            return changes;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->mask & IN_CLOSE) {
                changes.closed = true;
                changes.openedSinceClose = false;
            } else if ((event->mask & IN_OPEN) && changes.closed) {
                changes.openedSinceClose = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

QByteArray Terminal::readAvailable()
{
    QByteArray bytes;
    char chunk[512];
    // Ends at EAGAIN, or at EIO once a program that closed the port has been read to the end.
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return bytes;
    }
}

void Terminal::write(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void Terminal::discardUnread()
{
    // The bytes still in flight, then those the far end's line discipline holds: only a
    // descriptor of the far end reaches the latter. A program holding the port exclusively
    // (TIOCEXCL) keeps us out; then there is nobody else to read them anyway.
    tcflush(m_master, TCOFLUSH);
    const int slave = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return;
    tcflush(slave, TCIFLUSH);
    ::close(slave);
    changesSinceLastLook(); // our own open and close, which say nothing about the port's user
}

int Terminal::farEndRate() const
{
    return lineRate(m_master);
}
