#pragma once

#include "serial/languages.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class MessageSeam;
class QAction;
class QTranslator;

// Installs the language saved in settingsDir into the application, the program's texts and Qt's,
// and returns it. Called before any window is built: the windows take their texts once, as they
// are made.
Language installSavedLanguage(const QString &settingsDir);

// The entries of 语言 / Language: 中文 and English, the saved choice checked. A new choice is kept
// in luxtool.ini and takes effect at the next start, which a message box says in the language chosen.
class LanguageChoice : public QObject
{
    Q_OBJECT
public:
    LanguageChoice(const QString &settingsDir, MessageSeam &messages, QObject *parent = nullptr);

    // The same in both languages, so an operator who cannot read the one in force finds the way back.
    static QString menuTitle();
    QList<QAction *> entries() const;

private:
    void choose(Language language);
    void checkSaved();

    QString m_settingsDir;
    MessageSeam &m_messages;
    std::array<QAction *, 2> m_entries{}; // by Language
};
