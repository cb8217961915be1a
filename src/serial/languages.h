#pragma once

#include <QString>

#include <memory>
#include <vector>

class QTranslator;

// The languages the tool speaks. Chinese is the language of the texts in the code and the default;
// each other one is a translation compiled into the program (translations/luxtool_<code>.ts).
enum class Language { Chinese, English };

// The codes kept in luxtool.ini: "zh_CN", "en". Anything else, or nothing, is Chinese.
Language languageFromCode(const QString &code);
QString languageCode(Language language);

// The variables of the environment that name the operator's language, as the C library reads them.
struct LocaleVariables
{
    QString lcAll, lcMessages, lang, language; // LC_ALL, LC_MESSAGES, LANG, LANGUAGE
    static LocaleVariables fromEnvironment();
};

// The language of messages in this locale: LC_ALL, else LC_MESSAGES, else LANG names the locale;
// LANGUAGE's first entry comes before it unless the locale is C. Chinese for zh*, English for any
// other language and for the C locale (nothing set is the C locale).
Language languageOfLocale(const LocaleVariables &locale);

// For a program without a window of its own (luxctl): the choice kept in luxtool.ini in
// settingsDir, else the locale's.
Language operatorLanguage(const QString &settingsDir, const LocaleVariables &locale);

// The translation of a language from the program's resources; null for Chinese, whose texts need
// none, and where the translation is missing.
std::unique_ptr<QTranslator> loadTranslation(Language language);

// Qt's translations of its own texts into a language: its dialogs (standard buttons, the file
// dialog) and the serial port's errors, from the system's Qt translations (Debian:
// qt6-translations-l10n). Those that are missing are left out.
std::vector<std::unique_ptr<QTranslator>> loadQtTranslations(Language language);

// Installs a language into the application, the program's texts and Qt's. Before any text is
// taken: texts are translated as they are made.
void installLanguage(Language language);
