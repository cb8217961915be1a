#include "language.h"

#include "console/messageseam.h"
#include "serial/toolsettings.h"

#include <QActionGroup>
#include <QCoreApplication>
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

} // namespace

Language installSavedLanguage(const QString &settingsDir)
{
    const Language language = languageFromCode(readLanguage(settingsDir));
    installLanguage(language);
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
