#include "UI/Kit/PanelDates.h"

namespace rurire {

QString abbreviatedDateTime(const QDateTime& when, PanelTimeStyle timeStyle, const QLocale& locale)
{
    const QDateTime local = when.toLocalTime();
    // Qt has no abbreviated date style: English locales read "MMM d, yyyy", the others their short date.
    const QString date = locale.language() == QLocale::English
        ? locale.toString(local.date(), QStringLiteral("MMM d, yyyy"))
        : locale.toString(local.date(), QLocale::ShortFormat);
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (timeStyle == PanelTimeStyle::withSeconds && !timeFormat.contains(QStringLiteral("ss")))
        timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
    return date + QStringLiteral(", ") + locale.toString(local.time(), timeFormat);
}

} // namespace rurire
