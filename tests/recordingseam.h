#pragma once

#include "console/messageseam.h"

#include <QList>

// Records the boxes the window would show instead of showing them.
class RecordingSeam final : public MessageSeam
{
public:
    struct Box
    {
        QString text;
        QString title;
        Icon icon;
        bool waits = true; // held up whoever showed it until dismissed
    };

    void show(const QString &text, const QString &title, Icon icon) override
    {
        boxes.append({ text, title, icon });
        if (whileShown)
            whileShown();
    }

    void notify(const QString &text, const QString &title, Icon icon) override
    {
        boxes.append({ text, title, icon, false });
    }

    QStringList texts() const
    {
        QStringList result;
        for (const Box &box : boxes)
            result << box.text;
        return result;
    }

    QList<Box> boxes;
    // Runs while a box "is on screen", as the nested event loop of a real modal box would.
    std::function<void()> whileShown;
};
