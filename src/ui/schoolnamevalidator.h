#pragma once
// The validator of the name field of a new school.

#include "base/schoolnames.h"

#include <QtGui/QValidator>

// The validator of the name field: it works on the whole text, so pasted text is filtered like
// typed text. Characters that are not allowed are dropped from the text, the text is cut to 40
// characters; the result is Acceptable when CheckNewSchoolName passes, else Intermediate.
class TQVSchoolNameValidator : public QValidator
{
    Q_OBJECT
public:
    explicit TQVSchoolNameValidator(QObject *parent = nullptr);
    TQVSchoolNameValidator(const QString &dataDir, QObject *parent = nullptr);

    void setDataDir(const QString &dataDir) { m_dataDir = dataDir; }
    QString dataDir() const { return m_dataDir; }

    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    QString m_dataDir;
};
