#pragma once

#include "platform/IcmpEcho.h"

#include <QByteArray>
#include <QList>

// Answers ICMP echoes in place of the network for as long as it lives: every
// echo of the process gets `status` (0 = answered) and is recorded, nothing
// is sent. Tests that need an answering or silent host create one on the stack.
class FakeIcmpEcho : public platform::IcmpEcho {
public:
    struct Request {
        quint32 address;
        QByteArray payload;
        int timeoutMs;
    };

    explicit FakeIcmpEcho(int status = platform::IpStatus::Success)
        : status(status)
    {
        platform::setIcmpEcho(this);
    }
    ~FakeIcmpEcho() override { platform::setIcmpEcho(nullptr); }
    FakeIcmpEcho(const FakeIcmpEcho &) = delete;
    FakeIcmpEcho &operator=(const FakeIcmpEcho &) = delete;

    int echo(quint32 address, const QByteArray &payload, int timeoutMs) override
    {
        requests.append({address, payload, timeoutMs});
        return status;
    }

    int status;
    QList<Request> requests;
};
