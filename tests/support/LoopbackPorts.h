#pragma once

// Loopback ports for the failures of a service that is not there or does not speak, and the check for the
// further loopback addresses that tests act as other peers from. Used from the test's main thread.

#include <QByteArray>

#include <string>
#include <vector>

// Empty when a socket can be bound to each of `addresses` (IPv4, in 127.0.0.0/8); otherwise why a test that
// acts as peers from them cannot run here, naming the first that cannot be bound. Linux answers for the whole
// network; macOS answers only for 127.0.0.1 until further addresses are aliased to lo0.
std::string unbindableLoopbackAddresses(const std::vector<QByteArray>& addresses);

// A port on 127.0.0.1 that was free when asked, for a program started later to listen on.
int freeLoopbackPort();

// Whether a socket of this process listens on `port`. Unlike a connection attempt, it cannot be fooled by
// another program that took the port meanwhile, nor by a connection the system joins to itself.
bool listensInThisProcess(int port);

// A port on 127.0.0.1 that is bound but not listening: every connection is refused, and no other program
// can take the port while this object lives.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return m_port; }

private:
    int m_port = 0; // set before m_socket
    int m_socket = -1;
};

// A port on 127.0.0.1 whose connections are accepted by the kernel and then never read from or written to.
class SilentListener
{
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }

private:
    int m_port = 0; // set before m_socket
    int m_socket = -1;
};
