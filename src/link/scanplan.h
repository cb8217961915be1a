#pragma once

#include "exchange.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace lux {

// Looking for a sensor whose port, rate and address nobody wrote down: every port at every rate
// the window offers, asking in ways the sensor answers whatever its address.

enum class ScanMode : quint8 {
    Quick,        // the address read alone: one try per port and rate
    AddressSweep, // and then a measurement read at every address the sensor can be given
};

// The rates of the window's rate list, in its order.
inline constexpr std::array<int, 4> kScanRates{ 4800, 9600, 14400, 19200 };
// The addresses a sensor can be set to (the address change takes 1 to 35).
inline constexpr int kSweepFirstAddress = 1;
inline constexpr int kSweepLastAddress = 35;

struct ScanPair
{
    int port = 0; // the port number n of COMn
    int rate = 0;

    friend bool operator==(const ScanPair &, const ScanPair &) = default;
};

// Every port at every rate; a port is done at all its rates before the next is opened. A port in
// `gateways` leads to a network gateway, whose serial side has its rate set there: it is tried
// once, at rate 0.
std::vector<ScanPair> scanPairs(std::span<const int> ports, std::span<const int> gateways = {});

struct ScanTry
{
    RequestKind kind = RequestKind::AddressRead;
    quint8 station = 0; // the address asked; FA for the address read, which any address answers
    QByteArray request; // the whole frame, CRC included
};

// What is sent at each pair, in order.
std::vector<ScanTry> scanTries(ScanMode mode);

// Three registers from register 0 with function 3: illuminance, temperature and humidity, as the
// window's own default query asks them.
ScanTry measurementTry(quint8 station);

struct ScanVerdict
{
    enum class State : quint8 {
        Waiting, // nothing decided yet: more bytes may come
        Found,   // a sensor answered; `address` is where it listens
        Nothing, // silence, noise, a refusal, a wrong CRC or an answer to something else
    };
    State state = State::Waiting;
    quint8 address = 0;
    Outcome outcome = Outcome::Open; // how the exchange ended, as the window would judge it

    friend bool operator==(const ScanVerdict &, const ScanVerdict &) = default;
};

// Only a whole, valid answer to the try is a sensor. An address read that names 0 (broadcast) or
// an address above 247 names no station one could ask, so it finds nothing either.
ScanVerdict judgeScanReply(const ScanTry &scanTry, QByteArrayView received, bool silent);

// The same rule for an exchange the master has judged and decoded.
ScanVerdict scanVerdict(const ScanTry &scanTry, const Exchange &exchange);

// Illuminance, temperature and humidity (registers 0 to 2) of an answered measurementTry(), as
// the window's value boxes show them.
std::array<QString, 3> scanReading(const Exchange &exchange);

} // namespace lux
