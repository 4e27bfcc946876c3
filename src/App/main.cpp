#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tavi Rera Doruri"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RURIRE_VERSION));
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
        qPrintable(QCoreApplication::applicationVersion()));
    return 0;
}
