// The recording file on Windows: through QFile, without the descriptor checks of POSIX.
#include "recordingfile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

struct RecordingTexts
{
    Q_DECLARE_TR_FUNCTIONS(RecordingFile)
};

} // namespace

QString RecordingFile::chosenNameProblem(const QString &)
{
    // Windows hands Qt its names as UTF-16, whole.
    return {};
}

bool RecordingFile::endsWithLineEnd()
{
    if (m_goodSize == 0)
        return true;
    char last = 0;
    QFile tail(m_path);
    if (!tail.open(QIODevice::ReadOnly) || !tail.seek(m_goodSize - 1) || !tail.getChar(&last))
        return true;
    return last == '\n';
}

bool RecordingFile::append(QByteArrayView bytes)
{
    const qint64 written = m_file.write(bytes.data(), bytes.size());
    if (written == bytes.size()) {
        m_goodSize += written;
        return true;
    }
    m_error = m_file.errorString();
    // The part that reached the file would run into the next record: cut off again.
    m_file.resize(m_goodSize);
    return false;
}

RecordingFile::Fate RecordingFile::fate() const
{
    return QFileInfo::exists(m_path) ? Fate::InPlace : Fate::Deleted;
}

QString RecordingFile::rescue()
{
    m_error = RecordingTexts::tr("无法恢复");
    return {};
}
