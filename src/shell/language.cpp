#include "language.h"

#include "console/messageseam.h"
#include "serial/toolsettings.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QTranslator>

namespace {

// The title under which the choice is found again: the same in both languages, so an operator who
// cannot read the one in force still finds the way back.
const QString kMenuTitle = QStringLiteral("语言 / Language");

struct Offered
{
    Language language;
    const char *name; // each language named in itself, untranslated
    const char *nextStart;
};

const Offered kOffered[] = {
    { Language::Chinese, "中文", QT_TRANSLATE_NOOP("Language", "下次启动时界面使用中文。") },
    { Language::English, "English", QT_TRANSLATE_NOOP("Language", "下次启动时界面使用英文。") },
};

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

Language installSavedLanguage(const QString &settingsDir)
{
    const Language language = languageFromCode(readLanguage(settingsDir));
    if (std::unique_ptr<QTranslator> translator = loadTranslation(language)) {
        QCoreApplication::installTranslator(translator.get());
        translator.release()->setParent(QCoreApplication::instance());
    }
    return language;
}

QMenu *addLanguageMenu(QMenu *menu, const QString &settingsDir, MessageSeam &messages)
{
    QMenu *languages = menu->addMenu(kMenuTitle);
    languages->setObjectName(QStringLiteral("languageMenu"));
    auto *group = new QActionGroup(languages);
    const Language saved = languageFromCode(readLanguage(settingsDir));
    for (const Offered &offered : kOffered) {
        QAction *action = languages->addAction(QString::fromUtf8(offered.name));
        action->setObjectName(QStringLiteral("language_") + languageCode(offered.language));
        action->setCheckable(true);
        action->setChecked(offered.language == saved);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, languages, [settingsDir, &messages, group, offered] {
            if (languageFromCode(readLanguage(settingsDir)) == offered.language)
                return;
            if (!writeLanguage(settingsDir, languageCode(offered.language))) {
                // The check goes back to what is still saved.
                const QString kept = languageCode(languageFromCode(readLanguage(settingsDir)));
                for (QAction *entry : group->actions())
                    entry->setChecked(entry->objectName().endsWith(QLatin1Char('_') + kept));
                messages.show(QCoreApplication::translate("Language", "语言设置未能保存到 luxtool.ini。"),
                              kMenuTitle, MessageSeam::Icon::Exclamation);
                return;
            }
            // Said in the language chosen: the operator who chose it reads it best.
            const std::unique_ptr<QTranslator> chosen = loadTranslation(offered.language);
            QString text = chosen ? chosen->translate("Language", offered.nextStart) : QString();
            if (text.isEmpty())
                text = QString::fromUtf8(offered.nextStart);
            messages.show(text, kMenuTitle, MessageSeam::Icon::None);
        });
    }
    return languages;
}
