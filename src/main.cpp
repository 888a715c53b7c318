#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "Velto: the main window is not built yet; nothing to show.\n";
    return 1;
}
