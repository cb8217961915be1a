#include "language.h"

#include "console/messageseam.h"
#include "serial/toolsettings.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

struct Offered
{
    Language language;
    const char *name; // each language named in itself, untranslated
    const char *nextStart;
};

// In the order of Language.
const Offered kOffered[] = {
    { Language::Chinese, "中文", QT_TRANSLATE_NOOP("LanguageChoice", "下次启动时界面使用中文。") },
    { Language::English, "English", QT_TRANSLATE_NOOP("LanguageChoice", "下次启动时界面使用英文。") },
};

// Owned by the application from then on.
void install(std::unique_ptr<QTranslator> translator)
{
    if (!translator)
        return;
    QCoreApplication::installTranslator(translator.get());
    translator.release()->setParent(QCoreApplication::instance());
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

Language installSavedLanguage(const QString &settingsDir)
{
    const Language language = languageFromCode(readLanguage(settingsDir));
    for (std::unique_ptr<QTranslator> &translator : loadQtTranslations(language))
        install(std::move(translator));
    install(loadTranslation(language));
    return language;
}

LanguageChoice::LanguageChoice(const QString &settingsDir, MessageSeam &messages, QObject *parent)
    : QObject(parent), m_settingsDir(settingsDir), m_messages(messages)
{
    auto *group = new QActionGroup(this);
    for (const Offered &offered : kOffered) {
        QAction *action = group->addAction(QString::fromUtf8(offered.name));
        action->setObjectName(QStringLiteral("language_") + languageCode(offered.language));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, language = offered.language] { choose(language); });
        m_entries[std::size_t(offered.language)] = action;
    }
    checkSaved();
}

QString LanguageChoice::menuTitle()
{
    return QStringLiteral("语言 / Language");
}

QList<QAction *> LanguageChoice::entries() const
{
    return { m_entries.begin(), m_entries.end() };
}

void LanguageChoice::checkSaved()
{
    m_entries[std::size_t(languageFromCode(readLanguage(m_settingsDir)))]->setChecked(true);
}

void LanguageChoice::choose(Language language)
{
    if (languageFromCode(readLanguage(m_settingsDir)) == language)
        return;
    if (!writeLanguage(m_settingsDir, languageCode(language))) {
        checkSaved();
        m_messages.show(tr("语言设置未能保存到 luxtool.ini。"), menuTitle(), MessageSeam::Icon::Exclamation);
        return;
    }
    // Said in the language chosen: the operator who chose it reads it best.
    const char *nextStart = kOffered[std::size_t(language)].nextStart;
    const std::unique_ptr<QTranslator> chosen = loadTranslation(language);
    QString text = chosen ? chosen->translate("LanguageChoice", nextStart) : QString();
    if (text.isEmpty())
        text = QString::fromUtf8(nextStart);
    m_messages.show(text, menuTitle(), MessageSeam::Icon::None);
}
