// SIGTERM (a service manager's stop) ends luxctl at once whatever it is doing: connecting to a
// gateway that never accepts, waiting for a reply that never comes, watching into a CSV file,
// publishing to a broker that is down, polling a bus. The CSV file ends with a whole row.
#include "luxctlrun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kLongWait = 60000;
// What the operator calls at once. luxctl takes some 20 ms here, so a machine ten times slower
// still passes.
constexpr qint64 kStopBoundMs = 1000;

enum class Gateway { NeverAccepts, NeverAnswers, Answers };
enum class Ready { Connecting, RequestWritten, CsvRows, BrokerUnreachable };

// A listening socket whose accept queue is full and never emptied: the kernel drops every further
// SYN, so a client stays connecting (SYN_SENT) until it gives up.
class FullBacklog
{
public:
    FullBacklog()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 0) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // One connection, never accepted, fills a queue of length 0.
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_filler < 0 || ::connect(m_filler, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            m_port = 0;
    }
    ~FullBacklog()
    {
        for (const int fd : { m_filler, m_listener }) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};

// Whether process pid has a TCP socket in SYN_SENT (state 02 in /proc/net/tcp).
bool connecting(qint64 pid)
{
    QStringList inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QLatin1String("socket:[")))
            inodes << target.section(QLatin1Char('['), 1).chopped(1);
    }
    QFile tcp(QStringLiteral("/proc/net/tcp"));
    if (!tcp.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : tcp.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields.at(3) == "02" && inodes.contains(QString::fromLatin1(fields.at(9))))
            return true;
    }
    return false;
}

// The rows after the header, or what is wrong with the file.
QList<QByteArray> csvRows(const QString &path, QString *fault = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    if (!content.isEmpty() && !content.endsWith("\r\n") && fault)
        *fault = QStringLiteral("the last row is torn: ") + QString::fromUtf8(content.right(80));
    QList<QByteArray> rows = content.split('\n');
    rows.removeLast(); // after the last CR LF, or the torn rest
    if (!rows.isEmpty())
        rows.removeFirst(); // the header
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Gateway)
Q_DECLARE_METATYPE(Ready)

class tst_StopSignals : public QObject
{
    Q_OBJECT
private slots:
    void sigtermEndsEveryState_data();
    void sigtermEndsEveryState();
};

void tst_StopSignals::sigtermEndsEveryState_data()
{
    QTest::addColumn<Gateway>("gateway");
    QTest::addColumn<QStringList>("arguments"); // after --rtu-tcp; {csv} the file, {broker} a dead broker
    QTest::addColumn<Ready>("ready");           // the sign that luxctl is in the state

    QTest::newRow("connecting to a gateway that never accepts")
        << Gateway::NeverAccepts << QStringList{ "watch", "--interval", "100", "--csv", "{csv}" } << Ready::Connecting;
    QTest::newRow("waiting for a reply that never comes")
        << Gateway::NeverAnswers << QStringList{ "--timeout", "60000", "watch", "--interval", "100", "--csv", "{csv}" }
        << Ready::RequestWritten;
    QTest::newRow("mid-watch with --csv")
        << Gateway::Answers << QStringList{ "watch", "--interval", "50", "--csv", "{csv}" } << Ready::CsvRows;
    QTest::newRow("publish with the broker down")
        << Gateway::Answers << QStringList{ "publish", "--mqtt", "{broker}", "--interval", "100" } << Ready::BrokerUnreachable;
    QTest::newRow("bus, one station silent")
        << Gateway::Answers << QStringList{ "--timeout", "200", "bus", "--stations", "1,2", "--interval", "50", "--csv", "{csv}" }
        << Ready::CsvRows;
}

void tst_StopSignals::sigtermEndsEveryState()
{
    QFETCH(Gateway, gateway);
    QFETCH(QStringList, arguments);
    QFETCH(Ready, ready);

    FullBacklog backlog;
    int requests = 0;
    FakeGateway fake(8, [&](QTcpSocket &socket, const QByteArray &request, int) {
        ++requests;
        // Station 1 answers; any other stays silent.
        if (gateway == Gateway::Answers && request.startsWith('\x01'))
            socket.write(QByteArray::fromHex("01030601F4092917704D31"));
    });
    const quint16 port = gateway == Gateway::NeverAccepts ? backlog.port() : fake.port();
    QVERIFY(port != 0);

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("readings.csv"));
    arguments.replaceInStrings(QStringLiteral("{csv}"), csv);
    arguments.replaceInStrings(QStringLiteral("{broker}"), QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort()));
    QProcess luxctl;
    luxctl.setProcessEnvironment(chineseLocale());
    luxctl.start(::luxctl(), QStringList{ "--settings-dir", dir.path(), "--rtu-tcp", loopbackAddress(port) } + arguments);
    QVERIFY(luxctl.waitForStarted());
    QByteArray err;
    const auto inState = [&] {
        err += luxctl.readAllStandardError();
        switch (ready) {
        case Ready::Connecting:
            return connecting(luxctl.processId());
        case Ready::RequestWritten:
            return requests > 0;
        case Ready::CsvRows:
            return csvRows(csv).size() >= 3;
        case Ready::BrokerUnreachable:
            return err.contains("unreachable");
        }
        return false;
    };
    QVERIFY2(QTest::qWaitFor([&] { return inState() || luxctl.state() == QProcess::NotRunning; }, kLongWait), err.constData());
    QVERIFY2(luxctl.state() == QProcess::Running, err.constData());

    QElapsedTimer stopping;
    stopping.start();
    QCOMPARE(::kill(pid_t(luxctl.processId()), SIGTERM), 0);
    QVERIFY(QTest::qWaitFor([&] { return luxctl.state() == QProcess::NotRunning; }, kLongWait));
    const qint64 stopMs = stopping.elapsed();
    err += luxctl.readAllStandardError();
    qInfo("ended %lld ms after SIGTERM", stopMs);
    QVERIFY2(stopMs < kStopBoundMs, qPrintable(QString::number(stopMs)));
    QCOMPARE(luxctl.exitStatus(), QProcess::NormalExit);
    if (ready == Ready::RequestWritten) {
        // The answer was not waited for: said, and the run is not called a success.
        QVERIFY2(err.contains("已停止：线上的请求已发出，未等到它的应答"), err.constData());
        QCOMPARE(luxctl.exitCode(), 2);
    }

    if (arguments.contains(csv)) {
        QString fault;
        const QList<QByteArray> rows = csvRows(csv, &fault);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (const QByteArray &row : rows)
            QVERIFY2(row.count(',') == 5 && row.endsWith('\r'), row.constData());
        if (ready == Ready::CsvRows)
            QVERIFY(rows.size() >= 3);
    }
}

QTEST_GUILESS_MAIN(tst_StopSignals)
#include "tst_stopsignals.moc"
