#pragma once

// A network of the test's own, where peers may come from IPv6 link-local addresses as phones on one Wi-Fi
// link do: a network namespace (inside a user namespace that makes this user its root), whose loopback
// interface carries, besides 127.0.0.0/8 and ::1, the link-local addresses fe80::1 to fe80::9. A test that
// needs one runs itself again inside it. Main thread.

#include <QString>

namespace rurire::ownNetwork {

// Whether this process runs inside such a network, set up before it started.
bool inside();

struct Outcome
{
    bool ran = false; // false: no such network could be made here, and `output` says why
    bool passed = false;
    QString output; // what the test printed inside
};

// Outside: runs the current test again inside a network of its own, and waits for it.
Outcome runCurrentTestInside();

} // namespace rurire::ownNetwork
