#include "core/ini.h"
#include "core/seams.h"
#include "core/version.h"
#include "shell/widgetinteraction.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tollbrook"));
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    tb::InstallWidgetInteraction();

    if (!CheckIfIniFilesExists())
        return 1;
    GetUserNameAndPCName();

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMainNew"));
    window.setWindowTitle(tb::VersionTitle());
    window.resize(800, 600);
    window.show();
    return app.exec();
}
