#pragma once

#include "serial/linecontrol.h"

#include "ctloutput.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace lux::ctl {

// Where the requests go.
enum class Connection {
    Saved,     // the port and rate of comm.set, as the window starts (port 1 at 9600 without one)
    Port,      // COMn by the window's port rule
    Device,    // a serial device opened directly
    RtuTcp,    // RTU frames over a TCP connection
    ModbusTcp, // Modbus TCP
};

enum class Command { Read, Watch, Listen, ParamGet, ParamSet, AddressGet, AddressSet, Scan, Bus, Publish, ProfileRead, ProfileDiff, ProfileApply, Commission };

// One command line, checked.
struct Invocation
{
    Connection connection = Connection::Saved;
    int port = 0;          // Port: n of COMn
    QString target;        // Device: the path; RtuTcp and ModbusTcp: the host
    quint16 tcpPort = 0;   // RtuTcp and ModbusTcp
    std::optional<int> baud;
    int station = 1;
    std::optional<int> timeoutMs;
    // RTS and DTR on a serial line; none: luxtool.ini's, as the window drives them.
    std::optional<DirectionControl::Rts> rts;
    std::optional<DirectionControl::Dtr> dtr;
    bool json = false;
    bool verbose = false;  // the lux.* logging categories on, to standard error
    QString settingsDir;   // empty: where luxtool keeps them

    Command command = Command::Read;
    int intervalMs = 1000;
    std::optional<qint64> count;
    QString csv;           // "-": standard output
    int parameterRow = -1; // ParamGet: -1 for all
    QString value;         // ParamSet: as typed
    int newAddress = 0;    // AddressSet
    bool sweep = false;    // Scan
    QList<int> stations;   // Bus and Publish; Publish defaults to the station
    QString mqttUrl;       // Publish
    bool haDiscovery = false;
    QString mqttCa;        // Publish over mqtts://: empty for the system's authorities
    QString mqttCert;      // with mqttKey: a client certificate
    QString mqttKey;
    QString mqttUser;
    QString mqttPasswordFile; // empty: LUXCTL_MQTT_PASSWORD, if set
    bool mqttInsecure = false;
    bool retainState = false;
    int offlineAfter = 3;  // consecutive failures before a station is "offline"
    std::optional<int> expireAfterSeconds;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    std::optional<int> giveUpSeconds; // with --count, 30 unless given
    int mqttKeepAliveSeconds = 60; // MqttPublisher::kKeepAliveSeconds
    QString profileFile;   // ProfileDiff and ProfileApply: the profile; ProfileRead: --save, empty for none;
                           // Commission: --profile; Bus: --check (then no polling)
    int firstAddress = 0;  // Commission
    QString recordFile;    // Commission: the record CSV, empty for none
    bool checkBus = false; // Commission: skip addresses that answer
    QString note;          // Commission: the operator's note for the record
};

struct ParsedCommandLine
{
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Usage;
    Invocation invocation;
    QString error; // Usage: what is wrong, one line
    QString help;  // Help: the text
};

// arguments as main() gets them, program name first.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

} // namespace lux::ctl
