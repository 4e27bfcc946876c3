#pragma once

// Leaves the process without a free descriptor, on the thread that makes it. The soft limit is lowered for
// good, so use it in a child process (a death test).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

class DescriptorShortage
{
public:
    DescriptorShortage()
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
            m_held.push_back(fd);
    }
    ~DescriptorShortage() { end(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // Frees one descriptor, for the next socket or file to take.
    void freeOne()
    {
        if (m_held.empty())
            return;
        ::close(m_held.back());
        m_held.pop_back();
    }
    void end()
    {
        for (const int fd : m_held)
            ::close(fd);
        m_held.clear();
    }

private:
    std::vector<int> m_held;
};
