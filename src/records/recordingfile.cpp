#include "recordingfile.h"

#include "serial/settingsfiles.h"


bool RecordingFile::open(const QString &path, bool truncate)
{
    m_file.close();
    m_path = path;
    m_error.clear();
    if (!openRecordingFile(m_file, path, truncate, &m_error))
        return false;
    m_goodSize = m_file.size();
    return true;
}

