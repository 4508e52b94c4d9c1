/*
 * Works out which folder of the forms folder a template file lies in, and what follows from that
 * folder: the rows a preview runs over, the name of a new template's data band, and whether a file
 * name can be saved. Each folder test compares the name without regard to case, so "schueler" and
 * "Schueler" give the same result. Folders not named here get no preview rows and the data band
 * name "Lernmittel".
 */
#include "reports/designer/designpreview.h"

#include "reports/reportsources.h"
#include "reports/usertemplates.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

QString DesignTemplateFolder(const QString &file, const QString &templateDir)
{
    // Without a forms folder, no file counts as lying inside one.
    if (templateDir.isEmpty())
        return QString();
    // For example, forms folder "/f" and file "/f/Schueler/a.fr3" give "Schueler/a.fr3"; a file
    // outside gives "../x.fr3", and where no relative path exists at all, the path comes back
    // absolute.
    const QString rel = QDir(templateDir).relativeFilePath(QFileInfo(file).absoluteFilePath());
    if (rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel))
        return QString();
    const qsizetype slash = rel.indexOf(u'/');
    // A file lying directly in the forms folder, such as "a.fr3", has no slash, so it gets no
    // folder.
    return slash > 0 ? rel.left(slash) : QString();
}

std::optional<TQVPrintStatement> DesignPreviewStatement(const QString &folder)
{
    const TQVReportLendingValues lending = TQVReportSources::LendingValues();
    if (folder.compare(QLatin1String("Schueler"), Qt::CaseInsensitive) == 0) {
        // in class order, as the print menu gives them: a pupil list keeps its class groups
        TQVPrintStatement st = PupilFormStatement(lending);
        // The sort is added after the pupil statement, so the rows come in class order.
        st.Add(QStringLiteral("ORDER BY Klasse, Name, Vorname, ID"));
        return st;
    }
    if (folder.compare(QLatin1String("Lernmittel"), Qt::CaseInsensitive) == 0)
        return CopyLabelStatement(-1, 0, 999999999, QString(), lending);
    if (folder.compare(QLatin1String("Leihscheine"), Qt::CaseInsensitive) == 0)
        return LeihscheinStatement(-1, TQVPrintScope(), lending);
    if (folder.compare(QLatin1String("Lernmittellisten"), Qt::CaseInsensitive) == 0)
        return LernmittellistenVorlageStatement();
    return std::nullopt;
}

QString DesignMasterBandName(const QString &folder)
{
    // "Lernmittelrechnungen" binds its rows under "Schueler" as well, yet DesignPreviewStatement
    // gives it no preview rows.
    if (folder.compare(QLatin1String("Schueler"), Qt::CaseInsensitive) == 0 ||
        folder.compare(QLatin1String("Lernmittelrechnungen"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Schueler");
    if (folder.compare(QLatin1String("Lernmittellisten"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Lernmitteltitel");
    // Every other folder falls back to this name, including an empty one.
    return QStringLiteral("Lernmittel");
}

QString DesignSaveNameError(const QString &file)
{
    const QFileInfo fi(file);
    // For "a.b.fr3" the complete base name is "a.b", which fails the second test; a name of blanks
    // only, such as " .fr3", fails the first.
    if (fi.completeBaseName().trimmed().isEmpty())
        return QStringLiteral("Bitte geben Sie einen Namen für das Formular ein.");
    if (fi.completeBaseName().contains(u'.'))
        return QStringLiteral("Der Name „%1“ kann nicht verwendet werden: Formularnamen dürfen außer vor der "
                              "Dateiendung keinen Punkt enthalten, sonst erscheinen sie nicht im Druckmenü.")
            .arg(fi.fileName());
    return QString();
}
