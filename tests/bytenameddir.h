#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>

#include <dirent.h>
#include <unistd.h>

// A temporary directory that removes the names QTemporaryDir cannot (it sees them decoded).
struct ByteNamedDir : QTemporaryDir
{
    ~ByteNamedDir()
    {
        const QByteArray root = QFile::encodeName(path());
        if (DIR *listing = ::opendir(root.constData())) {
            while (const dirent *entry = ::readdir(listing)) {
                if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                    ::unlink((root + '/' + entry->d_name).constData());
            }
            ::closedir(listing);
        }
    }
};

inline QByteArray dirBytes(const QTemporaryDir &dir)
{
    return QFile::encodeName(dir.path());
}

// The names in the directory at path, as the system holds them, sorted.
inline QList<QByteArray> entriesAt(const QByteArray &path)
{
    QList<QByteArray> names;
    if (DIR *listing = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        }
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline QList<QByteArray> entries(const QTemporaryDir &dir)
{
    return entriesAt(dirBytes(dir));
}
