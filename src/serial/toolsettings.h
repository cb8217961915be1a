#pragma once

#include <QString>

// The tool's own preferences, kept in luxtool.ini beside comm.set (whose one-line format other
// programs read and which therefore stays as it is). Read and written as settingsfiles.h says:
// never through a link, never with a blocking open, at most 64 KiB.
inline constexpr char kToolSettingsFileName[] = "luxtool.ini";

inline constexpr int kMinResponseTimeout = 100;
inline constexpr int kMaxResponseTimeout = 60000;

// The saved response timeout in milliseconds, or fallback when none is saved or it is out of range.
int readResponseTimeout(const QString &dir, int fallback);
bool writeResponseTimeout(const QString &dir, int milliseconds);

// Whether the adapter echoes what it sends (off unless luxtool.ini says so).
bool readAdapterEcho(const QString &dir);
bool writeAdapterEcho(const QString &dir, bool on);

// The language the operator chose under 帮助 -> 语言 / Language ("zh_CN", "en"), or an empty string
// when none was chosen.
QString readLanguage(const QString &dir);
bool writeLanguage(const QString &dir, const QString &code);

// The folder of the file last chosen for the records (a recording, an export), or an empty string.
QString readRecordsFolder(const QString &dir);
bool writeRecordsFolder(const QString &dir, const QString &folder);

// Where 通讯记录's 同时写入文件… writes the frames: the file, the size at which it is rotated and
// how many files are kept. A value missing or out of range reads as its default.
struct TrafficFileSettings
{
    static constexpr int DefaultLimitMiB = 50;
    static constexpr int MaxLimitMiB = 100 * 1024;
    static constexpr int DefaultKeep = 5;
    static constexpr int MaxKeep = 1000;
    QString path;
    int limitMiB = DefaultLimitMiB;
    int keep = DefaultKeep;
};
TrafficFileSettings readTrafficFileSettings(const QString &dir);
bool writeTrafficFileSettings(const QString &dir, const TrafficFileSettings &settings);
