#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// The one ISO-8601 form of the bridge's files and bodies. Written as "YYYY-MM-DDTHH:MM:SSZ" in UTC (whole
// seconds); read only as "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+HH:MM"/"-HH:MM", without a fraction.
// Only dates whose UTC form falls in the years 1 to 9999 are read or written: a five-digit year could not be
// read back.
namespace rurire::iso8601 {

std::optional<QDateTime> parse(QStringView text); // a UTC QDateTime, or nullopt
// Valid, and within the years 1 to 9999 in UTC.
bool isWritable(const QDateTime& date);
// The written form of a date for which isWritable holds.
QString format(const QDateTime& date);
// The current time in UTC, cut to the whole seconds that the written form keeps.
QDateTime now();

} // namespace rurire::iso8601
