#pragma once

#include "bytetransport.h"

class CommControl;

// The serial facility as a byte transport: every byte is taken from it as soon as it arrives.
class CommTransport final : public ByteTransport
{
    Q_OBJECT
public:
    explicit CommTransport(CommControl &comm, QObject *parent = nullptr);

    bool isOpen() const override;
    void write(QByteArrayView frame) override;
    void discardInput() override;
    int lineRate() const override;
    bool isStream() const override;
    void reopen() override;

private:
    void takeArrivals();
    void onComm();

    CommControl &m_comm;
};
