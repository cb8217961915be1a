#include "consoleui.h"

#include "console/frmmain.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

template<typename T>
T *named(const frmMain &window, const QString &name)
{
    T *found = window.findChild<T *>(name);
    if (!found)
        qFatal("frmMain has no %s named \"%s\"", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

struct FindByName
{
    const frmMain &window;

    template<typename T>
    void operator()(T *&field, const char *name) const
    {
        field = named<T>(window, QLatin1String(name));
    }
    template<typename T, size_t N>
    void operator()(std::array<T *, N> &rows, const char *name) const
    {
        for (size_t i = 0; i < N; ++i)
            rows[i] = named<T>(window, QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
    }
};

} // namespace

ConsoleUi::ConsoleUi(const frmMain &window)
{
    forEachField(FindByName{ window });
}

QLabel *ConsoleUi::frontIndicator() const
{
    // raise() moves a widget to the end of its parent's children: the last of the three is on top.
    const QObjectList &stack = imgNotConnected->parentWidget()->children();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        if (*it == imgNotConnected || *it == ImgYellow || *it == imgConnected)
            return static_cast<QLabel *>(*it);
    }
    return nullptr;
}
