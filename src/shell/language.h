#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class MessageSeam;
class QAction;
class QTranslator;

// The languages the tool speaks. Chinese is the language of the texts in the code and the default;
// each other one is a translation compiled into the program (translations/luxtool_<code>.ts).
enum class Language { Chinese, English };

// The codes kept in luxtool.ini: "zh_CN", "en". Anything else, or nothing, is Chinese.
Language languageFromCode(const QString &code);
QString languageCode(Language language);

// The translation of a language from the program's resources; null for Chinese, whose texts need
// none, and where the translation is missing.
std::unique_ptr<QTranslator> loadTranslation(Language language);

// Qt's translations of its own texts into a language: its dialogs (standard buttons, the file
// dialog) and the serial port's errors, from the system's Qt translations (Debian:
// qt6-translations-l10n). Those that are missing are left out.
std::vector<std::unique_ptr<QTranslator>> loadQtTranslations(Language language);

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
