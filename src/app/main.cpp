#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kelvaro"));
    QLabel placeholder(QStringLiteral("Kelvaro"));
    placeholder.show();
    return app.exec();
}
