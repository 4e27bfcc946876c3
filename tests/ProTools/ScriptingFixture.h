#pragma once

// A fake scripting service on a free loopback port and a log that collects the client's lines.

#include "ProTools/AvidProToolsClient.h"
#include "support/FakeScriptingServer.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

// Collects lines from any thread; hands them back without their "[PTSL] " prefix.
class CollectedLog
{
public:
    PtslLogSink sink()
    {
        return [this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        };
    }

    std::vector<QString> lines() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<QString> texts;
        for (const QString& line : m_lines) {
            EXPECT_TRUE(line.startsWith(QLatin1String("[PTSL] "))) << line.toStdString();
            texts.push_back(line.mid(7));
        }
        return texts;
    }

    std::vector<QString> rawLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    bool contains(const QString& text) const
    {
        const std::vector<QString> all = lines();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_lines;
};

inline AvidProToolsClient::Configuration testConfiguration(int port)
{
    AvidProToolsClient::Configuration configuration;
    configuration.port = port;
    configuration.registerTimeout = std::chrono::seconds(10);
    configuration.commandTimeout = std::chrono::seconds(10);
    return configuration;
}

// The two summary lines of a completed reply with a default header.
inline std::vector<QString> summaryLines(const char* command, const QString& bodyLine)
{
    return {QStringLiteral("Response header: command=%1 task_id=<none> status=TStatus_Completed progress=0 "
                           "host_api=2026.4.0")
                .arg(QLatin1String(command)),
        QStringLiteral("Response body JSON: ") + bodyLine};
}

class ScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fake.start()); }

    FakeScriptingServer fake;
    CollectedLog log;
};
