#pragma once
// The reader of the DaNiS database: the pupils of the current school year read straight from
// the school administration's MySQL/MariaDB server (Qt's QMYSQL driver), one staging row per
// pupil. Server, port, database, user and password are typed by the user for each read and
// kept nowhere.

#include "pupils/import/pupilreaders.h"

struct TQVDanisLogin
{
    QString server;
    int port = 3306;
    QString database;
    QString user;
    QString password;
};

class TQVDanisMySqlReader : public IImportReader
{
public:
    TQVDanisMySqlReader(TQVPupilImportContext context, TQVDanisLogin login)
        : m_ctx(std::move(context)), m_login(std::move(login))
    {
    }
    QString FormatName() const override { return QStringLiteral("DaNiS (MySQL-Server)"); }
    QStringList Patterns() const override { return {}; }
    // The source is ignored: the login names the database.
    bool Read(const QString &source, IImportSink &sink, TQVImportRun &run) override;

    // The statement that reads the pupils (read-only, MySQL dialect).
    static QString SelectStatement();

private:
    TQVPupilImportContext m_ctx;
    TQVDanisLogin m_login;
};
