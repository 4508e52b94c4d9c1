/*
 * Reads and writes typed settings in the Einstellungen table, one row per category and name, with
 * each type in its own column (VS, VI, VF, VB, VDT, VTXT, VBLB) and TYP telling which is used. The
 * connection is fetched through a provider at each call, so Setup or SetConnectionProvider must
 * come first; without a provider the ReadDB functions return their defaults and the WriteDB
 * functions store nothing. Reads go through readValue and writes through writeValue, both matching
 * the pair with the same cut, NULL-safe condition. CutText and the code-page converters keep texts
 * within the column widths and the single-byte code page.
 */
#include "domain/qveinstellungen.h"

#include "domain/prompts.h"

#include "base/version.h"
#include "domain/qvprog.h"
#include "firebird/fbconnection.h"
#include "firebird/fberror.h"
#include "firebird/fbquery.h"
#include "firebird/fbretry.h"
#include "firebird/fbtransaction.h"
#include "firebird/schema.h"

#include <QtCore/QStringDecoder>

using kx::db::FbConnection;
using kx::db::FbError;
using kx::db::FbErrorKind;
using kx::db::FbQuery;
using kx::db::FbTransaction;

// A global pointer that stays null until some caller sets it; nothing in this file assigns it.
TQVOptions *OptionsStore = nullptr;

namespace {

// The pair as the table holds it.
QVariantMap pairParams(const QString &kategorie, const QString &name)
{
    // Both parts are cut to their column widths, so a name longer than its column still finds the
    // row that its cut write created.
    return {{QStringLiteral("Kategorie"), TQVOptions::CutText(kategorie, TQVOptions::KategorieWidth)},
            {QStringLiteral("Name"), TQVOptions::CutText(name, TQVOptions::NameWidth)}};
}

// Category and name compared exactly and NULL-safely (an empty text is stored as NULL).
const QString kPairWhere =
    QStringLiteral("Kategorie IS NOT DISTINCT FROM :Kategorie AND Name IS NOT DISTINCT FROM :Name");

// Windows-1252 characters of the bytes 0x80..0x9F (0 = not assigned).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

} // namespace

TQVOptions::TQVOptions() : TableName(QStringLiteral("Einstellungen")) {}

TQVOptions::~TQVOptions() = default;

// Always returns true. Without a connected database it does nothing; otherwise the TablePreparer
// hook, when set, takes the place of createMissing on the schema.
bool TQVOptions::Setup()
{
    FbConnection *c = Connection();
    if (!c || !c->isConnected())
        return true;
    if (TablePreparer)
        TablePreparer(*c);
    else
        kx::db::SchemaManager(*c).createMissing({TableName});
    return true;
}

bool TQVOptions::Setup(ConnectionProvider provider)
{
    m_provider = std::move(provider);
    return Setup();
}

void TQVOptions::SetConnectionProvider(ConnectionProvider provider)
{
    m_provider = std::move(provider);
}

FbConnection *TQVOptions::Connection() const
{
    // The provider is asked on every call, so a connection opened or swapped later is seen without
    // a new Setup.
    return m_provider ? m_provider() : nullptr;
}

bool TQVOptions::IsDBOpen() const
{
    FbConnection *c = Connection();
    if (!c || !c->isConnected())
        return false;
    // The DBOpenCheck hook takes precedence over ProgEnv's DBOpen flag; with neither, any
    // connected connection counts as open.
    if (DBOpenCheck)
        return DBOpenCheck();
    return ProgEnv ? ProgEnv->DBOpen : true;
}

FbConnection &TQVOptions::requireConnection() const
{
    FbConnection *c = Connection();
    if (!c)
        throw FbError(FbErrorKind::NotConnected, QStringLiteral("Keine Verbindung zur Datenbank"));
    return *c; // a detached connection throws NotConnected at the statement
}

void TQVOptions::report(const QString &message) const
{
    // Errors go to a plain message box, or to the log under the silent prompts.
    Prompts().Box(message);
}

// ---- writes

void TQVOptions::writeValue(const QString &kategorie, const QString &name, TypeCode typ, const char *column,
                            const QVariant &value, const char *messagePrefix)
{
    // Without an open database, the value is dropped without a message.
    if (!IsDBOpen())
        return;
    FbConnection &c = *Connection();
    // A read-only school keeps what it has: the windows' remembered choices (last folder,
    // format, column widths) are simply not stored there, without a message for each.
    if (c.currentTransaction() == nullptr && ProgEnv && ProgEnv->ReadOnly) {
        qInfo("Einstellung %s / %s nicht gespeichert: Die Datenbank ist schreibgeschützt.", qPrintable(kategorie),
              qPrintable(name));
        return;
    }
    // joined decides below whether an error is thrown on to the caller or shown here.
    const bool joined = c.currentTransaction() != nullptr;
    const QString col = QString::fromLatin1(column);
    QVariantMap params = pairParams(kategorie, name);
    params.insert(QStringLiteral("Typ"), int(typ));
    params.insert(QStringLiteral("Wert"), value);
    // For WriteDBString, for example, this gives "S: Daten konnten nicht gespeichert werden
    // (kategorie : name)".
    const QString notSaved = QString::fromLatin1(messagePrefix) +
                             QStringLiteral("Daten konnten nicht gespeichert werden (") + kategorie +
                             QStringLiteral(" : ") + name + u')';
    try {
        // Lookup and write as one unit (a savepoint when the caller's transaction is open); a
        // conflict with another desk writing the same setting is run again.
        FbRunWithRetry(c, [&] {
            FbTransaction tx(c);
            FbQuery q(c, QStringLiteral("UPDATE Einstellungen SET TYP = :Typ, %1 = :Wert WHERE ").arg(col) +
                             kPairWhere);
            q.setParams(params);
            qint64 rows = q.exec();
            // When no row exists for the pair yet, the same parameters insert one, so the first
            // write of a setting creates it.
            if (rows == 0) {
                q.setSql(QStringLiteral("INSERT INTO Einstellungen (Kategorie, Name, TYP, %1)"
                                        " VALUES (:Kategorie, :Name, :Typ, :Wert)")
                             .arg(col));
                q.setParams(params);
                rows = q.exec();
            }
            // When neither statement touched a row, an error without a GDS code is thrown, so the
            // report below shows notSaved alone.
            if (rows <= 0)
                throw FbError(FbErrorKind::Other, notSaved);
            tx.commit();
        });
    } catch (const FbError &e) {
        // Inside the caller's transaction the error is passed on, and the caller decides what
        // happens to its transaction.
        if (joined)
            throw;
        // A read-only database reported by the engine is logged, as in the check above, and not
        // shown.
        if (e.kind() == kx::db::FbErrorKind::ReadOnlyDatabase) {
            qInfo("Einstellung %s / %s nicht gespeichert: Die Datenbank ist schreibgeschützt.",
                  qPrintable(kategorie), qPrintable(name));
            return;
        }
        // An error without a GDS code carries its own text; an engine error gets the notSaved lead
        // and the user text, with the engine detail on a second line.
        report(e.gdsCode() == 0 ? e.message()
                                : notSaved + QStringLiteral(": ") + FbErrorUserText(e) + QStringLiteral("\n") +
                                      FbErrorDetailText(e));
    }
}

void TQVOptions::WriteDBString(const QString &AKategorie, const QString &AName, const QString &AValue)
{
    // The text is cut to the VS column width, with a surrogate pair counted as one character.
    writeValue(AKategorie, AName, TypString, "VS", TQVOptions::CutText(AValue, VSWidth), "S: ");
}

void TQVOptions::WriteDBInteger(const QString &AKategorie, const QString &AName, int AValue)
{
    writeValue(AKategorie, AName, TypInteger, "VI", AValue, "I: ");
}

void TQVOptions::WriteDBFloat(const QString &AKategorie, const QString &AName, double AValue)
{
    writeValue(AKategorie, AName, TypFloat, "VF", AValue, "F: ");
}

void TQVOptions::WriteDBBool(const QString &AKategorie, const QString &AName, bool AValue)
{
    writeValue(AKategorie, AName, TypBool, "VB", AValue, "B: ");
}

void TQVOptions::WriteDBDateTime(const QString &AKategorie, const QString &AName, const QDateTime &AValue)
{
    // An invalid date-time is stored as NULL.
    writeValue(AKategorie, AName, TypDateTime, "VDT", AValue.isValid() ? QVariant(AValue) : QVariant(),
               "DT: ");
}

void TQVOptions::WriteDBTXT(const QString &AKategorie, const QString &AName, const QString &AValue)
{
    writeValue(AKategorie, AName, TypTXT, "VTXT", AValue, "TXT: ");
}

void TQVOptions::WriteDBBLB(const QString &AKategorie, const QString &AName, const QString &AValue)
{
    // Stored as UTF-8 bytes, which ReadDBBLB decodes back.
    writeValue(AKategorie, AName, TypBLB, "VBLB", AValue.toUtf8(), "BLB: ");
}

void TQVOptions::WriteDBBLBBytes(const QString &AKategorie, const QString &AName, const QByteArray &AValue)
{
    writeValue(AKategorie, AName, TypBLB, "VBLB", AValue, "BLB: ");
}

// ---- reads

std::optional<QVariant> TQVOptions::readValue(const QString &kategorie, const QString &name,
                                              const char *column)
{
    // FIRST 1 with ORDER BY ID reads the row with the lowest ID when a pair exists twice. A row
    // whose column is NULL still counts as found; only a missing row gives nullopt and so the
    // caller's default.
    FbQuery q(*Connection(),
              QStringLiteral("SELECT FIRST 1 %1 FROM Einstellungen WHERE ").arg(QString::fromLatin1(column)) +
                  kPairWhere + QStringLiteral(" ORDER BY ID"));
    q.setParams(pairParams(kategorie, name));
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return q.field(0).variant();
}

QString TQVOptions::ReadDBString(const QString &AKategorie, const QString &AName,
                                 const QString &ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VS");
    return v ? kx::db::FbValue(*v).asString() : ADefaultValue;
}

int TQVOptions::ReadDBInteger(const QString &AKategorie, const QString &AName, int ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VI");
    return v ? kx::db::FbValue(*v).asInt() : ADefaultValue;
}

double TQVOptions::ReadDBFloat(const QString &AKategorie, const QString &AName, double ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VF");
    return v ? kx::db::FbValue(*v).asDouble() : ADefaultValue;
}

bool TQVOptions::ReadDBBool(const QString &AKategorie, const QString &AName, bool ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VB");
    return v ? kx::db::FbValue(*v).asBool() : ADefaultValue;
}

QDateTime TQVOptions::ReadDBDateTime(const QString &AKategorie, const QString &AName,
                                     const QDateTime &ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VDT");
    return v ? kx::db::FbValue(*v).asDateTime() : ADefaultValue;
}

QString TQVOptions::ReadDBTXT(const QString &AKategorie, const QString &AName, const QString &ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VTXT");
    return v ? kx::db::FbValue(*v).asString() : ADefaultValue;
}

QString TQVOptions::ReadDBBLB(const QString &AKategorie, const QString &AName, const QString &ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VBLB");
    if (!v)
        return ADefaultValue;
    const QByteArray bytes = kx::db::FbValue(*v).asBytes();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // Bytes that are not valid UTF-8 are read as the single-byte code page, so they still give
    // text rather than replacement characters.
    return utf8.hasError() ? FromAnsi(bytes) : text;
}

QByteArray TQVOptions::ReadDBBLBBytes(const QString &AKategorie, const QString &AName,
                                      const QByteArray &ADefaultValue)
{
    if (!IsDBOpen())
        return ADefaultValue;
    const auto v = readValue(AKategorie, AName, "VBLB");
    return v ? kx::db::FbValue(*v).asBytes() : ADefaultValue;
}

// ---- rows and categories

int TQVOptions::CountEinstellungenKategorie(const QString &AKategorie)
{
    FbConnection &c = requireConnection();
    // The AllCategories() marker counts every row. Any other category is compared without case,
    // with the parameter cast to the column width so that UPPER gets a typed value.
    if (AKategorie == AllCategories())
        return c.selectValue(QStringLiteral("SELECT COUNT(ID) FROM Einstellungen")).toInt();
    // Both sides upper-cased by the engine, so that the two agree on every letter.
    return c
        .selectValue(QStringLiteral("SELECT COUNT(ID) FROM Einstellungen"
                                    " WHERE UPPER(Kategorie) IS NOT DISTINCT FROM UPPER(CAST(:Kategorie AS "
                                    "VARCHAR(%1)))")
                         .arg(KategorieWidth),
                     {{QStringLiteral("Kategorie"), TQVOptions::CutText(AKategorie, KategorieWidth)}})
        .toInt();
}

void TQVOptions::DeleteEinstellung(const QString &AKategorie, const QString &AName)
{
    // Matches the exact pair, NULL-safely; when no row matches, nothing is deleted.
    requireConnection().execute(QStringLiteral("DELETE FROM Einstellungen WHERE ") + kPairWhere,
                                pairParams(AKategorie, AName));
}

void TQVOptions::DeleteEinstellungenKategorie(const QString &AKategorie)
{
    FbConnection &c = requireConnection();
    // The marker empties the whole table. Other categories are matched exactly, case included,
    // unlike the count above.
    if (AKategorie == AllCategories()) {
        c.execute(QStringLiteral("DELETE FROM Einstellungen"));
        return;
    }
    c.execute(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie IS NOT DISTINCT FROM :Kategorie"),
              {{QStringLiteral("Kategorie"), TQVOptions::CutText(AKategorie, KategorieWidth)}});
}

int TQVOptions::GetIDFromName(const QString &AKategorie, const QString &AName)
{
    const QVariant id =
        requireConnection().selectValue(QStringLiteral("SELECT FIRST 1 ID FROM Einstellungen WHERE ") +
                                            kPairWhere + QStringLiteral(" ORDER BY ID"),
                                        pairParams(AKategorie, AName));
    // Returns -1 when the query gives an invalid value.
    return id.isValid() ? id.toInt() : -1;
}

// ---- texts

QString TQVOptions::CutText(const QString &s, int maxChars)
{
    // Counts characters, not UTF-16 units: a surrogate pair counts once and is never split. With
    // maxChars 2, "a😀b" gives "a😀", which is three units. A maxChars of 0 gives an empty text, and
    // a text within the limit comes back whole.
    int chars = 0;
    for (qsizetype i = 0; i < s.size(); ++chars) {
        if (chars == maxChars)
            return s.left(i);
        // A lone high surrogate, at the end or before a unit that is not a low surrogate, counts
        // as one character.
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
    }
    return s;
}

// ---- code page

QByteArray TQVOptions::ToAnsi(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // ASCII and 0xA0..0xFF become the byte of the same value; for example, 'ä' (U+00E4)
        // becomes the byte 0xE4.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.append(char(u));
            continue;
        }
        // A character not found in the table below becomes '?'.
        char b = '?';
        for (int k = 0; k < 32; ++k) {
            if (kCp1252High[k] == u) {
                b = char(0x80 + k);
                break;
            }
        }
        // a character outside the code page (a surrogate pair is one character)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // One byte per character, so "a😀" gives "a?".
        out.append(b);
    }
    return out;
}

QString TQVOptions::FromAnsi(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = uchar(ch);
        // Only bytes 0x80..0x9F go through the table; every other byte becomes the code point of
        // the same value.
        if (b >= 0x80 && b < 0xA0) {
            const char16_t u = kCp1252High[b - 0x80];
            out.append(u ? QChar(u) : QChar(char16_t(b))); // unassigned bytes map to their C1 control
        } else {
            out.append(QChar(char16_t(b)));
        }
    }
    return out;
}
