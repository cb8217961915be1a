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

// Nothing when the file is missing, is not a regular file (a link, a FIFO, a directory) or does not
// give two numbers in its first 4 KiB.
std::optional<PortSettings> readPortSettings(const QString &dir);

// Replaces the file atomically: a crash or a full disk leaves the previous file as it was. Never
// writes through a link: false, with the reason in *problem, when comm.set is not a regular file.
bool writePortSettings(const QString &dir, const PortSettings &settings, QString *problem = nullptr);
