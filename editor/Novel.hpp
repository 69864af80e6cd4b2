#pragma once
// The novel the editor has open: its folder, its files as the engine sees them (loose files and the
// data archives, through PhysFS), the words of its Commands.xml, and lint of its scripts.

#include <QHash>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace crv::edit {

struct sProblem {
    QString file; ///< relative to the novel's folder ("Scripts/main.txt")
    int line = 0;
    bool error = true;
    QString message;
};

class Novel {
public:
    /** The data folders, as the file tree shows them. */
    static const QStringList& folders();

    /** Opens the novel folder: changes into it and mounts it. False with error set when it cannot. */
    bool open(const QString& folder, const char* argv0, QString& error);

    QString folder() const { return m_folder; }
    /** Absolute path of a file of the novel (relative path given). */
    QString path(const QString& relative) const { return m_folder + "/" + relative; }

    /** Files under a data folder ("Images"), loose or in its archive, relative to the novel. */
    QStringList files(const QString& dataFolder) const;
    /** A file's bytes, loose or from an archive; empty when it cannot be read. */
    QByteArray read(const QString& relative) const;
    /** Size of an image under Images/ (cached); invalid when it cannot be read. */
    QSize imageSize(const QString& file);

    /** Reads Commands.xml again: the words scripts are written with. */
    void loadVocabulary();
    /** The word the novel writes a command with (its built-in name when Commands.xml is silent). */
    QString word(const QString& command) const { return m_words.value(command, command); }
    /** Every command word of the novel. */
    QStringList words() const { return m_words.values(); }

    /** Lints from mainScript (relative to Scripts/) with unsaved texts of open scripts. */
    QList<sProblem> lint(const QString& mainScript, const QMap<QString, QString>& unsaved) const;

private:
    QString m_folder;
    QMap<QString, QString> m_words;
    QHash<QString, QSize> m_sizes;
};

} // namespace crv::edit
