#include "win32serialtransport.h"

#include "openfailure.h"
#include "win32eventwait.h"
#include "windowsports.h"

#include <QLoggingCategory>
#include <QTimer>

#include <utility>

#include <windows.h>

Q_LOGGING_CATEGORY(lcWin32Serial, "lux.serial.win32", QtWarningMsg)

namespace {

// How often a lost port is tried again until its adapter is back.
constexpr int kReopenIntervalMs = 500;
// The most taken in one read; the driver's queue is rarely longer.
constexpr DWORD kReadChunk = 4096;

QString systemText(DWORD code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString result = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    LocalFree(text);
    if (result.isEmpty())
        result = QStringLiteral("Windows error %1").arg(code);
    return result;
}

// One overlapped operation: its structure, its event and the wait that reports it.
struct Operation
{
    OVERLAPPED overlapped {};
    std::unique_ptr<Win32EventWait> wait;
    bool pending = false;

    explicit Operation(std::function<void()> onDone)
    {
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        wait = std::make_unique<Win32EventWait>(overlapped.hEvent, std::move(onDone));
    }
    ~Operation()
    {
        // The wait, and every callback of it, ends before the event goes.
        wait.reset();
        CloseHandle(overlapped.hEvent);
    }
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    void begin()
    {
        ResetEvent(overlapped.hEvent);
        pending = true;
        wait->arm();
    }
    enum class Result { Done, Failed, Pending };
    // The operation's result once its event fired; its event made quiet again. Pending: the
    // notice was a late one for the operation before (the event is not set), keep waiting.
    Result finish(HANDLE handle, DWORD *count, DWORD *error)
    {
        if (!pending)
            return Result::Pending;
        const bool ok = GetOverlappedResult(handle, &overlapped, count, FALSE);
        *error = ok ? 0 : GetLastError();
        if (!ok && *error == ERROR_IO_INCOMPLETE) {
            wait->arm();
            return Result::Pending;
        }
        wait->disarm();
        pending = false;
        ResetEvent(overlapped.hEvent);
        return ok ? Result::Done : Result::Failed;
    }
    // An operation that failed to start, or is being cancelled.
    void abandon()
    {
        wait->disarm();
        pending = false;
    }
};

} // namespace

struct Win32SerialTransport::Io
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    Operation read;
    Operation write;
    QByteArray readBuffer;
    QByteArray arrived; // read, handed on once the driver holds nothing more of it
    QByteArray writeBuffer; // the frame in flight, kept until the driver took it
    QTimer reopenTimer;

    explicit Io(Win32SerialTransport *owner)
        : read([owner] { owner->onReadDone(); }), write([owner] { owner->onWriteDone(); })
    {
        reopenTimer.setInterval(kReopenIntervalMs);
    }
};

Win32SerialTransport::Win32SerialTransport(QObject *parent) : SerialTransport(parent), m_io(std::make_unique<Io>(this))
{
    m_io->reopenTimer.setParent(this);
    connect(&m_io->reopenTimer, &QTimer::timeout, this, &Win32SerialTransport::tryReopen);
}

Win32SerialTransport::~Win32SerialTransport()
{
    close();
}

Win32SerialTransport::OpenFault Win32SerialTransport::openFaultOf(unsigned long code)
{
    switch (code) {
    case ERROR_ACCESS_DENIED: // another program has it open
    case ERROR_SHARING_VIOLATION:
        return OpenFault::Busy;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST: // an adapter pulled while it was being opened
        return OpenFault::NoDevice;
    default:
        return OpenFault::Other;
    }
}

bool Win32SerialTransport::open(const QString &portName, const LineSettings &settings)
{
    close();
    m_portName = portName;
    m_settings = settings;
    m_lineErrors = 0;
    return openHandle();
}

int Win32SerialTransport::openError() const
{
    // QSerialPort::SerialPortError's numbers: DeviceNotFoundError, PermissionError,
    // UnsupportedOperationError, UnknownError.
    switch (m_openFault) {
    case OpenFault::None: return 0;
    case OpenFault::NoDevice: return kOpenErrorNoDevice;
    case OpenFault::Busy: return kOpenErrorPermission;
    case OpenFault::Settings: return 10;
    case OpenFault::Other: break;
    }
    return 17;
}

bool Win32SerialTransport::setLineSettings(const LineSettings &line)
{
    if (!isOpen()) {
        m_settings = line;
        return true;
    }
    if (applyLineSettings(m_io->handle, line)) {
        m_settings = line;
        return true;
    }
    qCDebug(lcWin32Serial) << m_portName << "refused" << line.baud << "baud";
    applyLineSettings(m_io->handle, m_settings);
    return false;
}

// The shared table of the DCB's values is winbase.h's own.
static_assert(RTS_CONTROL_DISABLE == 0 && RTS_CONTROL_ENABLE == 1 && RTS_CONTROL_TOGGLE == 3);
static_assert(DTR_CONTROL_DISABLE == 0 && DTR_CONTROL_ENABLE == 1);

std::unique_ptr<SerialTransport> createSerialTransport(QObject *parent)
{
    return std::make_unique<Win32SerialTransport>(parent);
}

void Win32SerialTransport::fail(OpenFault fault, unsigned long code)
{
    m_openFault = fault;
    m_systemError = code;
    m_errorText = systemText(DWORD(code));
    qCDebug(lcWin32Serial) << m_portName << "did not open:" << m_errorText;
}

bool Win32SerialTransport::openHandle()
{
    const QString path = windowsPortPath(m_portName);
    if (path.isEmpty()) {
        fail(OpenFault::NoDevice, ERROR_FILE_NOT_FOUND);
        return false;
    }
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        fail(openFaultOf(code), code);
        return false;
    }
    // No timeouts: a read ends once it has the bytes it asked for, never asking for more than the
    // driver holds, or one.
    COMMTIMEOUTS timeouts {};
    if (!applyLineSettings(handle, m_settings) || !SetCommTimeouts(handle, &timeouts)) {
        const DWORD code = GetLastError();
        // The driver takes the line without the RTS/DTR choice: it is the choice it refuses.
        LineSettings plain = m_settings;
        plain.direction = {};
        const bool directionRefused = !m_settings.direction.isDriverDefault() && applyLineSettings(handle, plain);
        CloseHandle(handle);
        fail(OpenFault::Settings, code);
        // Wine refuses RTS_CONTROL_TOGGLE with no error code, as a rate it cannot run: tried first.
        if (directionRefused)
            m_errorText = directionRefusedText(m_settings.direction);
        else if (code == ERROR_SUCCESS)
            m_errorText = rateRefusedText(m_settings.baud);
        return false;
    }
    PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    m_io->handle = handle;
    m_openFault = OpenFault::None;
    m_errorText.clear();
    m_systemError = 0;
    readQueued();
    return isOpen();
}

bool Win32SerialTransport::applyLineSettings(void *handle, const LineSettings &line)
{
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    GetCommState(HANDLE(handle), &dcb);
    dcb.BaudRate = DWORD(line.baud);
    dcb.ByteSize = BYTE(line.dataBits);
    switch (line.stopBits) {
    case LineSettings::StopBits::One: dcb.StopBits = ONESTOPBIT; break;
    case LineSettings::StopBits::OneAndHalf: dcb.StopBits = ONE5STOPBITS; break;
    case LineSettings::StopBits::Two: dcb.StopBits = TWOSTOPBITS; break;
    }
    switch (line.parity) {
    case LineSettings::Parity::None: dcb.Parity = NOPARITY; break;
    case LineSettings::Parity::Even: dcb.Parity = EVENPARITY; break;
    case LineSettings::Parity::Odd: dcb.Parity = ODDPARITY; break;
    case LineSettings::Parity::Mark: dcb.Parity = MARKPARITY; break;
    case LineSettings::Parity::Space: dcb.Parity = SPACEPARITY; break;
    }
    dcb.fBinary = TRUE;
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    const Win32LineControl control = win32LineControl(line.direction);
    dcb.fDtrControl = control.dtrControl;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = control.rtsControl;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(HANDLE(handle), &dcb))
        return false;
    // A driver may take a rate it cannot run and run another (wine: 14400 as 38400).
    DCB taken {};
    taken.DCBlength = sizeof taken;
    if (GetCommState(HANDLE(handle), &taken) && taken.BaudRate != dcb.BaudRate) {
        qCDebug(lcWin32Serial) << m_portName << "runs at" << taken.BaudRate << "baud, not" << dcb.BaudRate;
        SetLastError(ERROR_SUCCESS);
        return false;
    }
    return true;
}

void Win32SerialTransport::close()
{
    m_io->reopenTimer.stop();
    m_reopening = false;
    if (m_io->handle == INVALID_HANDLE_VALUE)
        return;
    // No notice for what is cancelled here: the waits stop before the cancel sets the events.
    const bool pending[] = { m_io->read.pending, m_io->write.pending };
    m_io->read.abandon();
    m_io->write.abandon();
    CancelIo(m_io->handle);
    // The structures the driver writes into stay until it has let go of them.
    int index = 0;
    for (Operation *operation : { &m_io->read, &m_io->write }) {
        if (pending[index++]) {
            DWORD count = 0;
            GetOverlappedResult(m_io->handle, &operation->overlapped, &count, TRUE);
        }
        ResetEvent(operation->overlapped.hEvent);
    }
    CloseHandle(m_io->handle);
    m_io->handle = INVALID_HANDLE_VALUE;
    m_outgoing.clear();
    m_io->writeBuffer.clear();
    m_io->arrived.clear();
}

bool Win32SerialTransport::isOpen() const
{
    return m_io->handle != INVALID_HANDLE_VALUE;
}

int Win32SerialTransport::queuedBytes() const
{
    if (!isOpen())
        return 0;
    DWORD errors = 0;
    COMSTAT status {};
    return ClearCommError(m_io->handle, &errors, &status) ? int(status.cbInQue) : 0;
}

// One read is always under way: of what the driver holds, or, with nothing held, of the next
// byte to arrive (it ends when that byte comes: no timeouts are set).
void Win32SerialTransport::readQueued()
{
    if (!isOpen() || m_io->read.pending)
        return;
    DWORD errors = 0;
    COMSTAT status {};
    if (!ClearCommError(m_io->handle, &errors, &status)) {
        qCDebug(lcWin32Serial) << m_portName << "status failed:" << systemText(GetLastError());
        loseLine();
        return;
    }
    if (errors & (CE_FRAME | CE_RXPARITY | CE_OVERRUN | CE_RXOVER | CE_BREAK)) {
        ++m_lineErrors;
        qCDebug(lcWin32Serial) << m_portName << "line error" << Qt::hex << errors;
    }
    const DWORD wanted = qBound<DWORD>(1, status.cbInQue, kReadChunk);
    m_io->readBuffer.resize(int(wanted));
    m_io->read.begin();
    if (!ReadFile(m_io->handle, m_io->readBuffer.data(), wanted, nullptr, &m_io->read.overlapped)
        && GetLastError() != ERROR_IO_PENDING) {
        m_io->read.abandon();
        qCDebug(lcWin32Serial) << m_portName << "read did not start:" << systemText(GetLastError());
        loseLine();
    }
}

void Win32SerialTransport::onReadDone()
{
    DWORD count = 0;
    DWORD error = 0;
    const Operation::Result result = m_io->read.finish(m_io->handle, &count, &error);
    if (result == Operation::Result::Pending)
        return;
    // A purge may end a read as aborted; the port's status tells whether the line is still there.
    if (result == Operation::Result::Failed && error != ERROR_OPERATION_ABORTED) {
        qCDebug(lcWin32Serial) << m_portName << "read failed:" << systemText(error);
        loseLine();
        return;
    }
    if (count > 0)
        m_io->arrived.append(m_io->readBuffer.constData(), qsizetype(count));
    // What came on behind the first byte is taken before the owner hears of it: a round trip of
    // the event loop between the two would read as a frame broken by silence.
    if (!m_io->arrived.isEmpty() && (m_io->arrived.size() >= qsizetype(kReadChunk) || queuedBytes() == 0))
        emit received(std::exchange(m_io->arrived, QByteArray()));
    // A slot above may have closed the port.
    readQueued();
}

void Win32SerialTransport::write(QByteArrayView frame)
{
    if (!isOpen() || frame.isEmpty())
        return;
    m_outgoing.append(frame.data(), frame.size());
    if (m_io->write.pending)
        return;
    // Whatever an earlier, abandoned exchange left in the driver's queues is not this one's.
    PurgeComm(m_io->handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    m_io->arrived.clear();
    startWrite();
}

void Win32SerialTransport::startWrite()
{
    m_io->writeBuffer.swap(m_outgoing);
    m_outgoing.clear();
    m_io->write.begin();
    if (!WriteFile(m_io->handle, m_io->writeBuffer.constData(), DWORD(m_io->writeBuffer.size()), nullptr,
                   &m_io->write.overlapped)
        && GetLastError() != ERROR_IO_PENDING) {
        m_io->write.abandon();
        qCDebug(lcWin32Serial) << m_portName << "write did not start:" << systemText(GetLastError());
        loseLine();
    }
}

void Win32SerialTransport::onWriteDone()
{
    DWORD count = 0;
    DWORD error = 0;
    const Operation::Result result = m_io->write.finish(m_io->handle, &count, &error);
    if (result == Operation::Result::Pending)
        return;
    if (result == Operation::Result::Failed || count != DWORD(m_io->writeBuffer.size())) {
        qCDebug(lcWin32Serial) << m_portName << "write failed:" << systemText(error) << count << "of"
                               << m_io->writeBuffer.size() << "bytes";
        loseLine();
        return;
    }
    m_io->writeBuffer.clear();
    if (!m_outgoing.isEmpty())
        startWrite();
}

void Win32SerialTransport::discardInput()
{
    if (isOpen())
        PurgeComm(m_io->handle, PURGE_RXCLEAR);
    m_io->arrived.clear();
}

void Win32SerialTransport::loseLine()
{
    if (!isOpen())
        return;
    close();
    emit lost();
}

void Win32SerialTransport::reopen()
{
    if (isOpen() || m_portName.isEmpty())
        return;
    m_reopening = true;
    tryReopen();
}

void Win32SerialTransport::tryReopen()
{
    if (!m_reopening)
        return;
    if (!openHandle()) {
        if (!m_io->reopenTimer.isActive())
            m_io->reopenTimer.start();
        return;
    }
    m_io->reopenTimer.stop();
    m_reopening = false;
    emit reopened();
}
