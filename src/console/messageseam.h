#pragma once

#include <QString>

class QWidget;

// Every message box of the window goes through here, so tests can read what would be shown and
// nothing modal blocks them.
class MessageSeam
{
public:
    enum class Icon { None, Exclamation };

    virtual ~MessageSeam() = default;
    // A modal box with one OK button; returns when it is dismissed.
    virtual void show(const QString &text, const QString &title, Icon icon) = 0;
    // The same box, returning at once: what was running goes on while it is on screen.
    virtual void notify(const QString &text, const QString &title, Icon icon) { show(text, title, icon); }
};

// The real boxes, modal to the given window.
class ModalMessageSeam final : public MessageSeam
{
public:
    explicit ModalMessageSeam(QWidget *parent) : m_parent(parent) {}
    void show(const QString &text, const QString &title, Icon icon) override;
    void notify(const QString &text, const QString &title, Icon icon) override;

private:
    QWidget *m_parent;
};
