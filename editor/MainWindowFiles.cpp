// The main window's side of scripts on disk: saving, the recovery copies of unsaved text, changes
// made by another program, and closing with unsaved changes.

#include "MainWindow.hpp"

#include "ScriptEdit.hpp"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

namespace crv::edit {

// Writes the script's text as UTF-8. When that succeeds, it records those bytes as what is on
// disk, clears the modified flag and deletes the recovery copy, so diskChanged and checkRecovery
// then compare against the saved text. A read-only script is refused without any message.
bool MainWindow::save(ScriptEdit* script) {
    if (script->isReadOnly())
        return false;
    const QByteArray bytes = script->toPlainText().toUtf8();
    // Written to a temporary file beside it and renamed over it: a crash or a full disk never
    // leaves half a script.
    QSaveFile file(script->path());
    // A failed open, a short write or a failed commit all count as failure; QSaveFile then
    // discards its temporary file, and the old script on disk is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        QMessageBox::warning(this, tr("Not saved"),
                             tr("%1 could not be saved: %2").arg(script->path(), file.errorString()));
        return false;
    }
    // diskChanged compares each later read against diskBytes, so recording the saved bytes keeps
    // the editor's own save from being taken for a change by another program.
    script->diskBytes = bytes;
    script->document()->setModified(false);
    QFile::remove(recoveryPath(script));
    // The rename gave the file a new inode: watch the new one.
    m_watcher->removePath(script->path());
    m_watcher->addPath(script->path());
    statusBar()->showMessage(tr("Saved %1").arg(script->name()), 3000);
    return true;
}

QString MainWindow::recoveryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/corvel-edit/recovery";
}

// The copy is named by the hex SHA-1 of the script's path, so each path maps to one fixed file in
// the recovery folder, the same script finds its copy again after a restart, and the path itself
// needs no escaping.
QString MainWindow::recoveryPath(ScriptEdit* script) const {
    const QByteArray key =
        QCryptographicHash::hash(script->path().toUtf8(), QCryptographicHash::Sha1).toHex();
    return recoveryFolder() + "/" + QString::fromLatin1(key) + ".txt";
}

// On each call every script tab is handled. An unmodified script has any stale copy deleted, and a
// modified one has its whole current text rewritten through QSaveFile. A copy that cannot be
// opened is skipped without a message.
void MainWindow::writeRecovery() {
    QDir().mkpath(recoveryFolder());
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(i));
        if (!script)
            continue;
        if (!script->document()->isModified()) {
            QFile::remove(recoveryPath(script));
            continue;
        }
        // The first line names the script, so a copy can be traced by hand too.
        QSaveFile file(recoveryPath(script));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(script->path().toUtf8() + "\n" + script->toPlainText().toUtf8());
            file.commit();
        }
    }
}

// Offers the copy left by a session that did not close normally. A copy with no newline, or whose
// first line is not this script's path, is ignored and left on disk.
void MainWindow::checkRecovery(ScriptEdit* script) {
    QFile file(recoveryPath(script));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    file.close();
    const qsizetype newline = bytes.indexOf('\n');
    if (newline < 0 || bytes.left(newline) != script->path().toUtf8())
        return;
    bytes.remove(0, newline + 1);
    // A copy that matches the file on disk holds nothing unsaved, so it is deleted without asking.
    if (bytes == script->diskBytes) {
        QFile::remove(recoveryPath(script));
        return;
    }
    const auto answer = QMessageBox::question(
        this, tr("Recover unsaved text?"),
        tr("%1 has text that was never saved (the editor did not close normally). Recover it?")
            .arg(script->name()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        QTextCursor cursor(script->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(QString::fromUtf8(bytes)); // undoable, and the script shows as changed
    } else {
        // Declining deletes the copy so the question is not asked again. Accepting keeps it; the
        // script is now modified, so writeRecovery keeps it current until a save removes it.
        QFile::remove(recoveryPath(script));
    }
}

// Handles a change the watcher reports for path. It finds the tab showing that file, reads the
// file again and asks before replacing the editor's text.
void MainWindow::diskChanged(const QString& path) {
    for (int i = 0; i < m_tabs->count(); ++i) {
        auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(i));
        if (!script || script->path() != path)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return; // removed or being replaced: the text stays in the editor
        const QByteArray bytes = file.readAll();
        // A file that was removed or replaced can drop out of the watcher's list, so it is added
        // back here to keep later changes reported.
        if (!m_watcher->files().contains(path))
            m_watcher->addPath(path);
        // Identical bytes, such as those from this editor's own save, need no question.
        if (bytes == script->diskBytes)
            return;
        const QString question =
            script->document()->isModified()
                ? tr("%1 was changed by another program, and has changes here that are not "
                     "saved. Reload it and lose them?")
                : tr("%1 was changed by another program. Reload it?");
        // diskBytes is updated before asking, so the same outside change is asked about only once,
        // whichever answer is given.
        script->diskBytes = bytes;
        if (QMessageBox::question(this, tr("Changed on disk"), question.arg(script->name())) ==
            QMessageBox::Yes) {
            // The cursor's line is kept so that the writer stays at the same place in the reloaded
            // text.
            const int line = script->line();
            QTextCursor cursor(script->document());
            cursor.select(QTextCursor::Document);
            cursor.insertText(scriptText(bytes));
            script->document()->setModified(false);
            script->goToLine(line);
        } else {
            // The kept text no longer matches the disk, so it is marked modified; closing will
            // then offer to save it over the other program's version.
            script->document()->setModified(true);
        }
    }
}

// Asks once about every modified script in the list, naming them together. Save saves each one in
// turn and returns false at the first failure, which leaves the later ones unsaved. Discard
// deletes their recovery copies so they are not offered again at the next start. With nothing
// modified, it returns true without asking.
bool MainWindow::settle(const QList<ScriptEdit*>& scripts) {
    QStringList names;
    QList<ScriptEdit*> changed;
    for (ScriptEdit* script : scripts)
        if (script->document()->isModified()) {
            names << script->name();
            changed << script;
        }
    if (changed.isEmpty())
        return true;
    const auto answer = QMessageBox::question(
        this, tr("Unsaved changes"), tr("Save the changes to %1?").arg(names.join(", ")),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel)
        return false;
    for (ScriptEdit* script : changed) {
        if (answer == QMessageBox::Save && !save(script))
            return false;
        if (answer == QMessageBox::Discard)
            QFile::remove(recoveryPath(script));
    }
    return true;
}

// Returns false for a tab that is not a script, or when the writer cancels. Otherwise it stops
// watching the file, removes the tab and defers deleting the widget until control is back in the
// event loop.
bool MainWindow::closeScript(int index) {
    auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(index));
    if (!script || !settle({script}))
        return false;
    m_watcher->removePath(script->path());
    m_tabs->removeTab(index);
    script->deleteLater();
    return true;
}

// The window stays open if the writer cancels. Once closing is accepted, stopping the recovery
// timer keeps a later tick from writing copies of text the writer chose to discard.
void MainWindow::closeEvent(QCloseEvent* event) {
    QList<ScriptEdit*> scripts;
    for (int i = 0; i < m_tabs->count(); ++i)
        if (auto* script = qobject_cast<ScriptEdit*>(m_tabs->widget(i)))
            scripts << script;
    if (!settle(scripts)) {
        event->ignore();
        return;
    }
    m_recoveryTimer->stop();
    event->accept();
}

} // namespace crv::edit
