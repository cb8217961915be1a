#include "scanplan.h"

#include <algorithm>

#include "replies.h"
#include "requests.h"

namespace lux {

namespace {

constexpr quint8 kFunctionReadRegisters = 0x03;
constexpr quint8 kMeasuredRegisters = 3;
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
    return { RequestKind::Measurement, station, readRegisters(station, kFunctionReadRegisters, 0, kMeasuredRegisters).frame() };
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

std::array<QString, 3> scanReading(QByteArrayView reply)
{
    std::array<QString, 3> texts;
    const std::vector<MeasuredValue> values = decodeMeasurement(reply, 2 * kMeasuredRegisters + 5, 0);
    for (const MeasuredValue &value : values) {
        if (value.slot >= 0 && value.slot < int(texts.size()))
            texts[value.slot] = value.text;
    }
    return texts;
}

} // namespace lux
