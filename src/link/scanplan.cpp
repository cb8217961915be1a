#include "scanplan.h"

#include <algorithm>

#include "replies.h"
#include "requests.h"

namespace lux {

namespace {

constexpr quint8 kHighestUnicastAddress = 247;

} // namespace

std::vector<ScanPair> scanPairs(std::span<const int> ports, std::span<const int> gateways)
{
    std::vector<ScanPair> pairs;
    pairs.reserve(ports.size() * kScanRates.size());
    for (const int port : ports) {
        if (std::find(gateways.begin(), gateways.end(), port) != gateways.end()) {
            pairs.push_back({ port, 0 });
            continue;
        }
        for (const int rate : kScanRates)
            pairs.push_back({ port, rate });
    }
    return pairs;
}

ScanTry measurementTry(quint8 station)
{
    return { RequestKind::Measurement, station, readMeasurement(station).frame() };
}

std::vector<ScanTry> scanTries(ScanMode mode)
{
    std::vector<ScanTry> tries{ { RequestKind::AddressRead, kAddressReadStation, readAddress().frame() } };
    if (mode == ScanMode::AddressSweep) {
        for (int address = kSweepFirstAddress; address <= kSweepLastAddress; ++address)
            tries.push_back(measurementTry(quint8(address)));
    }
    return tries;
}

ScanVerdict judgeScanReply(const ScanTry &scanTry, QByteArrayView received, bool silent)
{
    const Verdict verdict = judgeReply(scanTry.kind, scanTry.request, received, silent);
    switch (verdict.outcome) {
    case Outcome::Open:
        return {};
    case Outcome::Answered:
        break;
    default:
        return { ScanVerdict::State::Nothing, 0, verdict.outcome };
    }
    if (scanTry.kind != RequestKind::AddressRead)
        return { ScanVerdict::State::Found, scanTry.station, verdict.outcome };
    const quint8 address = addressReadBack(received).value_or(0);
    if (address == 0 || address > kHighestUnicastAddress)
        return { ScanVerdict::State::Nothing, 0, verdict.outcome };
    return { ScanVerdict::State::Found, address, verdict.outcome };
}

ScanVerdict scanVerdict(const ScanTry &scanTry, const Exchange &exchange)
{
    if (exchange.outcome != Outcome::Answered)
        return { ScanVerdict::State::Nothing, 0, exchange.outcome };
    if (scanTry.kind != RequestKind::AddressRead)
        return { ScanVerdict::State::Found, scanTry.station, exchange.outcome };
    const quint16 address = exchange.registers.isEmpty() ? 0 : exchange.registers.first();
    if (address == 0 || address > kHighestUnicastAddress)
        return { ScanVerdict::State::Nothing, 0, exchange.outcome };
    return { ScanVerdict::State::Found, quint8(address), exchange.outcome };
}

std::array<QString, 3> scanReading(const Exchange &exchange)
{
    std::array<QString, 3> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (const std::optional<quint16> value = registerOf(exchange, quint16(i)))
            texts[i] = measuredValue(int(i), *value).text;
    }
    return texts;
}

} // namespace lux
