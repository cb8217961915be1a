#include "languages.h"

#include "toolsettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QTranslator>

namespace {

// Owned by the application from then on.
void install(std::unique_ptr<QTranslator> translator)
{
    if (!translator)
        return;
    QCoreApplication::installTranslator(translator.get());
    translator.release()->setParent(QCoreApplication::instance());
}

bool isCLocale(const QString &name)
{
    return name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")
        || name.startsWith(QLatin1String("C."));
}

} // namespace

Language languageFromCode(const QString &code)
{
    return code == QLatin1String("en") ? Language::English : Language::Chinese;
}

QString languageCode(Language language)
{
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("zh_CN");
}

LocaleVariables LocaleVariables::fromEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return { environment.value(QStringLiteral("LC_ALL")), environment.value(QStringLiteral("LC_MESSAGES")),
             environment.value(QStringLiteral("LANG")), environment.value(QStringLiteral("LANGUAGE")) };
}

Language languageOfLocale(const LocaleVariables &locale)
{
    const QString named = !locale.lcAll.isEmpty() ? locale.lcAll
                        : !locale.lcMessages.isEmpty() ? locale.lcMessages
                                                       : locale.lang;
    QString language = named;
    // GNU gettext's rule: LANGUAGE, a list by preference, is read only outside the C locale.
    if (!isCLocale(named) && !locale.language.isEmpty())
        language = locale.language.section(QLatin1Char(':'), 0, 0);
    if (isCLocale(language))
        return Language::English;
    return language.startsWith(QLatin1String("zh")) ? Language::Chinese : Language::English;
}

Language operatorLanguage(const QString &settingsDir, const LocaleVariables &locale)
{
    const QString chosen = readLanguage(settingsDir);
    return chosen.isEmpty() ? languageOfLocale(locale) : languageFromCode(chosen);
}

std::unique_ptr<QTranslator> loadTranslation(Language language)
{
    if (language == Language::Chinese)
        return nullptr;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/luxtool_%1.qm").arg(languageCode(language))))
        return nullptr;
    return translator;
}

std::vector<std::unique_ptr<QTranslator>> loadQtTranslations(Language language)
{
    // The modules the program uses, not the qt_ catalogue, which would load every module's texts.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    std::vector<std::unique_ptr<QTranslator>> translators;
    for (const char *module : { "qtbase_", "qtserialport_" }) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLatin1String(module) + languageCode(language), dir))
            translators.push_back(std::move(translator));
    }
    return translators;
}

void installLanguage(Language language)
{
    for (std::unique_ptr<QTranslator> &translator : loadQtTranslations(language))
        install(std::move(translator));
    install(loadTranslation(language));
}
