#pragma once

#include "Model/RandomSource.h"

#include <QByteArray>

#include <utility>

// Fills every request from `pattern` (not empty), repeated as often as needed, or reports failure.
class FixedRandomSource : public RandomSource
{
public:
    explicit FixedRandomSource(QByteArray pattern = QByteArray(1, '\0'))
        : m_pattern(std::move(pattern))
    {
        Q_ASSERT(!m_pattern.isEmpty());
    }

    bool fill(std::span<unsigned char> bytes) override
    {
        ++calls;
        if (failing)
            return false;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(m_pattern[qsizetype(i % m_pattern.size())]);
        return true;
    }

    bool failing = false;
    int calls = 0;

private:
    QByteArray m_pattern;
};
