/*
 * Opens a novel folder for the editor. It makes that folder the working directory, restarts
 * PhysicsFS, has the lint library mount the novel and then reads the command vocabulary. Later
 * reads, such as file lists, file bytes and image sizes, go through PhysicsFS paths, and image
 * sizes stay cached until the next open. lint passes the editor's unsaved texts to the lint
 * library and converts the problems it finds back into Qt strings.
 */
#include "Novel.hpp"

#include "lint/LintRun.hpp"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>

#include <physfs.h>

#include <unistd.h>

namespace crv::edit {

namespace {

// Appends every file under folder to out, recursing into subfolders and joining paths with "/". A
// folder PhysicsFS cannot enumerate adds nothing. The list is freed only after the loop because
// name points into it.
void listInto(const QString& folder, QStringList& out) {
    char** names = PHYSFS_enumerateFiles(folder.toUtf8().constData());
    if (!names)
        return;
    for (char** name = names; *name; ++name) {
        const QString path = folder + "/" + QString::fromUtf8(*name);
        PHYSFS_Stat stat{};
        // An entry whose stat fails is listed as a file.
        if (PHYSFS_stat(path.toUtf8().constData(), &stat) && stat.filetype == PHYSFS_FILETYPE_DIRECTORY)
            listInto(path, out);
        else
            out << path;
    }
    PHYSFS_freeList(names);
}

} // namespace

const QStringList& Novel::folders() {
    static const QStringList names{"Scripts", "Images", "BGM", "SFX", "Voices", "Fonts"};
    return names;
}

// Returns false with error set if the folder is missing, chdir fails or PhysicsFS cannot start.
// Any earlier PhysicsFS state is shut down first, so one process can open novel after novel.
bool Novel::open(const QString& folder, const char* argv0, QString& error) {
    const QDir dir(folder);
    if (!dir.exists()) {
        error = QString("the novel folder '%1' does not exist").arg(folder);
        return false;
    }
    m_folder = dir.absolutePath();
    // The lint library logs as the engine does: into a private folder, never the novel's debug.txt,
    // which belongs to the view process.
    static bool logKept = false;
    // The static flag makes keepLogOutOfTheNovel run only once per process, however many novels
    // are opened.
    if (!logKept) {
        lint::keepLogOutOfTheNovel();
        logKept = true;
    }
    if (chdir(QFile::encodeName(m_folder).constData()) != 0) {
        error = QString("cannot open the novel folder '%1'").arg(folder);
        return false;
    }
    if (PHYSFS_isInit())
        PHYSFS_deinit();
    if (!PHYSFS_init(argv0)) {
        error = "cannot start the file system";
        return false;
    }
    lint::mountNovel();
    // Image sizes belong to one novel, so the cache is emptied on each open.
    m_sizes.clear();
    loadVocabulary();
    return true;
}

QStringList Novel::files(const QString& dataFolder) const {
    QStringList out;
    listInto(dataFolder, out);
    out.sort();
    return out;
}

// Returns an empty array for a file that is missing or empty, one of 1 GiB or more, or one whose
// read comes up short; callers cannot tell these cases apart.
QByteArray Novel::read(const QString& relative) const {
    PHYSFS_File* file = PHYSFS_openRead(relative.toUtf8().constData());
    if (!file)
        return {};
    QByteArray bytes;
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length > 0 && length < (1 << 30)) {
        bytes.resize(static_cast<qsizetype>(length));
        if (PHYSFS_readBytes(file, bytes.data(), static_cast<PHYSFS_uint64>(length)) != length)
            bytes.clear();
    }
    PHYSFS_close(file);
    return bytes;
}

// Caches the result by file name. That includes the invalid QSize returned for an image that
// cannot be read, so such a file is not read again until the next open.
QSize Novel::imageSize(const QString& file) {
    auto found = m_sizes.find(file);
    if (found != m_sizes.end())
        return *found;
    QByteArray bytes = read("Images/" + file);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    m_sizes.insert(file, size);
    return size;
}

// Maps each command's cmd attribute to its name attribute, but only for command elements inside
// Commands. Entries with an empty value are skipped, and the first entry for a given cmd wins. A
// missing file leaves the map empty.
void Novel::loadVocabulary() {
    m_words.clear();
    QFile file(path("Commands.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    bool inCommands = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Commands"))
            inCommands = true;
        else if (xml.isEndElement() && xml.name() == QLatin1String("Commands"))
            inCommands = false;
        else if (inCommands && xml.isStartElement() && xml.name() == QLatin1String("command")) {
            const QString command = xml.attributes().value("cmd").toString();
            const QString word = xml.attributes().value("name").toString();
            if (!command.isEmpty() && !word.isEmpty() && !m_words.contains(command))
                m_words.insert(command, word);
        }
    }
}

// The unsaved texts and the main script name are converted to wide strings for the lint library.
// Each problem it returns is copied back field by field: file, line, error and message.
QList<sProblem> Novel::lint(const QString& mainScript, const QMap<QString, QString>& unsaved) const {
    std::map<std::wstring, std::wstring> texts;
    for (auto it = unsaved.begin(); it != unsaved.end(); ++it)
        texts.emplace(it.key().toStdWString(), it.value().toStdWString());
    QList<sProblem> out;
    for (const lint::sProblem& problem : lint::lintNovel(mainScript.toStdWString(), texts))
        out.push_back({QString::fromStdWString(problem.file), problem.line, problem.error,
                       QString::fromStdWString(problem.message)});
    return out;
}

} // namespace crv::edit
