// corvel-edit: the authoring editor. Scripts on the left, the engine's view of the scene at the
// cursor on the right, problems and the engine's log below.
//
//   corvel-edit [NOVEL_DIR [SCRIPT[:LINE]]]

#include "MainWindow.hpp"
#include "Novel.hpp"

#include "corvel_version.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

void usage(FILE* out) {
    std::fprintf(out, "Usage: corvel-edit [NOVEL_DIR [SCRIPT[:LINE]]]\n"
                      "Edits the novel in NOVEL_DIR with a live view of the scene at the cursor.\n"
                      "SCRIPT is relative to Scripts/ (default main.txt), LINE its line (default 1).\n"
                      "Without NOVEL_DIR it asks for a folder.\n");
}

} // namespace

int main(int argc, char** argv) {
    // Help and version are found anywhere among the arguments and take precedence over a wrong
    // argument count.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
            usage(stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "-V") || !std::strcmp(argv[i], "--version")) {
            std::printf("corvel-edit %s\n", CORVEL_VERSION);
            return 0;
        }
    }
    // At most a folder and a script may follow the program name; more exits with 2.
    if (argc > 3) {
        usage(stderr);
        return 2;
    }
    QApplication app(argc, argv);
    // Set once QApplication exists, so this locale is the one in force while the editor runs.
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication::setApplicationName("corvel-edit");
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // An empty folder argument also brings up the dialog; cancelling it exits with 0.
    if (folder.isEmpty())
        folder = QFileDialog::getExistingDirectory(nullptr, "Open a novel folder");
    if (folder.isEmpty())
        return 0;
    QString script = "main.txt";
    int line = 1;
    if (argc > 2) {
        script = QString::fromLocal8Bit(argv[2]);
        const qsizetype colon = script.lastIndexOf(':');
        bool ok = false;
        if (colon > 0) {
            const int number = script.mid(colon + 1).toInt(&ok);
            if (ok && number >= 1) {
                line = number;
                script.truncate(colon);
            } else {
                std::fprintf(stderr, "corvel-edit: '%s' is not SCRIPT:LINE with a line from 1\n", argv[2]);
                return 2;
            }
        }
    }
    crv::edit::Novel novel;
    QString error;
    // A folder that does not open as a novel ends the editor with 1 and the error on standard
    // error.
    if (!novel.open(folder, argv[0], error)) {
        std::fprintf(stderr, "corvel-edit: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    crv::edit::MainWindow window(novel);
    window.show();
    window.start(script, line);
    return app.exec();
}
