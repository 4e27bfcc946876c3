#pragma once

// Seams that tests put into the server: how its thread starts and what each accept sees. Empty in the
// program. Filled on the main thread; the accept probe runs on the server thread.

#include <functional>
#include <system_error>
#include <thread>

struct RurireServerTestHooks
{
    // Starts the server's thread running `run`; raises std::system_error when the system has no thread to
    // give. None: a plain std::thread.
    std::function<std::thread(std::function<void()> run)> startThread{};
    // Sees each accept's outcome before the server does, and may change its error or throw, as a failed
    // allocation would.
    std::function<void(std::error_code& error)> acceptProbe{};
};
