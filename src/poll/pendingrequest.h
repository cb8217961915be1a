#pragma once

#include "master/modbusmaster.h"

#include <utility>

namespace lux {

// The one request a client of the master has on the line: its id while it is out, else none.
class PendingRequest
{
public:
    explicit PendingRequest(ModbusMaster &master) : m_master(master) {}

    // False when the master refused the request (a read to the broadcast address): nothing is out.
    bool send(RequestKind kind, const QByteArray &frame)
    {
        m_id = m_master.send(kind, frame);
        return m_id != 0;
    }
    // Whether exchange ends the request that is out; after it none is.
    bool ends(const Exchange &exchange)
    {
        if (m_id == 0 || exchange.id != m_id)
            return false;
        m_id = 0;
        return true;
    }
    void cancel()
    {
        if (m_id != 0)
            m_master.cancel(std::exchange(m_id, 0));
    }

private:
    ModbusMaster &m_master;
    quint64 m_id = 0;
};

} // namespace lux
