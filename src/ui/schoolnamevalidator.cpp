#include "ui/schoolnamevalidator.h"

#include <algorithm>

TQVSchoolNameValidator::TQVSchoolNameValidator(QObject *parent) : QValidator(parent) {}

TQVSchoolNameValidator::TQVSchoolNameValidator(const QString &dataDir, QObject *parent)
    : QValidator(parent), m_dataDir(dataDir)
{
}

QValidator::State TQVSchoolNameValidator::validate(QString &input, int &pos) const
{
    // Filter the text before the cursor and the rest separately, so that the cursor stays
    // behind the last character the user typed or pasted.
    const int cursor = std::clamp(pos, 0, int(input.size()));
    const QString before = FilterSchoolNameText(input.left(cursor));
    QString filtered = FilterSchoolNameText(input);
    if (filtered != input) {
        input = filtered;
        pos = std::min(int(before.size()), int(input.size()));
    }
    if (NormaliseSchoolName(input).isEmpty())
        return Intermediate;
    return CheckNewSchoolName(m_dataDir, input) == TQVSchoolNameCheck::Ok ? Acceptable : Intermediate;
}

void TQVSchoolNameValidator::fixup(QString &input) const
{
    input = NormaliseSchoolName(FilterSchoolNameText(input));
}
