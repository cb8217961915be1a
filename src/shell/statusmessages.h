#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QList>

// One line of the status bar that fits the room it is given: cut short with an ellipsis, the
// whole text in its tooltip then, so a long message never widens the window nor hides its end.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text, and what the tooltip says besides it (empty: the text itself, once it is cut).
    void setMessage(const QString &text, const QString &detail = {});
    // What fits of the text, as painted.
    QString shownText() const;
    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();
    QString m_detail;
};

// What the status bar said, newest last: the last Capacity messages with the time of each.
// A message said again right after itself is kept once.
class MessageHistory final : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int Capacity = 100;
    enum Column { TimeColumn, TextColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void add(const QString &text, const QDateTime &at = QDateTime::currentDateTime());

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Entry
    {
        QDateTime at;
        QString text;
    };
    QList<Entry> m_entries;
};

// 消息: the history in a small window beside the main one.
class MessageHistoryWindow final : public QDialog
{
    Q_OBJECT
public:
    MessageHistoryWindow(MessageHistory &history, QWidget *parent);
};
