#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// comm.set: one ASCII line "port,rate" ended by CR LF, beside the program.
struct PortSettings
{
    qint16 commNum = 1;
    qint16 commRate = 9600;
};

inline constexpr char kSettingsFileName[] = "comm.set";

// The first two whole numbers of the file, separated by a comma, blanks or a line end; whatever
// follows the second is ignored. Nothing when the content does not give two whole numbers within
// signed 16 bits.
std::optional<PortSettings> parsePortSettings(QByteArrayView content);

// "4,19200\r\n"
QByteArray formatPortSettings(const PortSettings &settings);

std::optional<PortSettings> readPortSettings(const QString &dir);

// Replaces the file atomically: a crash or a full disk leaves the previous file as it was.
bool writePortSettings(const QString &dir, const PortSettings &settings);
