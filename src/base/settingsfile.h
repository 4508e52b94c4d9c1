#pragma once
// Changes to a settings file (QSettings in the ini format), written whole or not at all.
//
// QSettings writes its file itself and does not notice when the disk runs full while it
// empties its buffer (the file is then left shorter or empty, its status says "no error").
// This QSettings therefore works on a private copy in the temporary folder (in memory where
// the system has one): commit() writes the changes into the copy, reads the copy back and
// compares every value, and only then writes its bytes over the file with WriteFileWhole. On
// any failure the file stays as it was, and the reason is German (a full disk names the folder).
//
//     TQVSettingsFile s(file);
//     s.setValue("Gruppe/Schluessel", value);
//     if (!s.commit(&error)) show(error);
//
// Reading works as with any QSettings. Without commit() nothing is written.

#include <QtCore/QSettings>

namespace kxdetail {
// Makes the copy; a base of TQVSettingsFile so that it exists before the QSettings on it.
struct SettingsCopy
{
    explicit SettingsCopy(const QString &fileName);
    QString copyName; // where the QSettings works; empty when no copy could be made
    QString copyError;
};
} // namespace kxdetail

class TQVSettingsFile : private kxdetail::SettingsCopy, public QSettings
{
public:
    explicit TQVSettingsFile(const QString &fileName);
    ~TQVSettingsFile() override;

    // False with the German reason.
    bool commit(QString *error = nullptr);
    // The file is readable by its owner only (it holds passwords).
    void setOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }

private:
    void removeCopy();

    QString m_target;
    bool m_ownerOnly = false;
};
