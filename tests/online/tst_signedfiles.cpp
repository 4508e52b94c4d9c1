// What the program accepts of a signed text (the forms ticket, the update control file): the
// signature over every byte, the key of the settings, the control file's fields, the prefix
// conversion of its targets and the folders they may reach.

#include "online/onlinesettings.h"
#include "online/programupdate.h"
#include "online/signedtext.h"
#include "online/signing.h"
#include "support_online.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Checks, with data-driven Qt tests, what the program accepts of signed texts and update control
// files. One Signer member signs each body, and its public key goes to TQVSignedText::Read or
// ReadUpdateControl. Each row tampers with bytes, keys or fields and compares the status that
// comes back. Further tests pin down how versions are ordered, how placeholders in target paths
// are converted against a TQVUpdateFolders triple, which targets are refused, and the form sent
// after an update.
const QString kProduct = QStringLiteral("QVSKOXA1");

// Builds an unsigned control body with kind, product, version and one info line, then appends the
// file lines verbatim. The defaults match kProduct and the version that valid rows check, so only
// the rows that override them differ.
QByteArray controlBody(const QByteArray &files, const QByteArray &version = "1.25.0.0",
                       const QByteArray &product = "QVSKOXA1")
{
    return "kind=update\nproduct=" + product + "\nversion=" + version + "\ninfo=Neue Berichte\n" + files;
}

// One tab-separated file line: hex SHA-256 of data, its byte count, "-", source, target. With the
// default "x", every file of a valid read must have that hash and size 1.
QByteArray fileLine(const QByteArray &source, const QByteArray &target, const QByteArray &data = "x")
{
    return "file=" + kxonlinetest::HexSha256(data) + '\t' + QByteArray::number(data.size()) + "\t-\t" + source + '\t' +
           target + '\n';
}

} // namespace

// Every row is signed and checked with the same m_signer key pair; rows that need a foreign key
// make their own.
class TestSignedFiles : public QObject
{
    Q_OBJECT

    kxonlinetest::Signer m_signer;

private slots:
    void signedTextChecks_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        const QByteArray body = "kind=forms\nsize=12\n";
        const QByteArray good = m_signer.sign(body);
        QByteArray changed = good;
        // Changing one digit keeps the length but changes the signed bytes, so the result must be
        // BadSignature.
        changed.replace("size=12", "size=13");
        QByteArray appended = good;
        // The line is inserted just before the signature line, so it falls inside the signed
        // bytes.
        appended.insert(good.indexOf("signature="), "extra=1\n");
        kxonlinetest::Signer other;
        QTest::newRow("signed") << good << int(TQVSignedStatus::Valid);
        // The row expects blank LF and CRLF lines after the signature line not to spoil a valid
        // text.
        QTest::newRow("trailing blank lines") << QByteArray(good + "\n\r\n") << int(TQVSignedStatus::Valid);
        QTest::newRow("no signature line") << body << int(TQVSignedStatus::NoSignature);
        // Empty input counts as unsigned, not as malformed.
        QTest::newRow("empty") << QByteArray() << int(TQVSignedStatus::NoSignature);
        QTest::newRow("a value changed") << changed << int(TQVSignedStatus::BadSignature);
        QTest::newRow("a line added") << appended << int(TQVSignedStatus::BadSignature);
        QTest::newRow("another key") << other.sign(body) << int(TQVSignedStatus::BadSignature);
        // A signature that does not decode as base64 is treated as a bad signature, not as
        // malformed.
        QTest::newRow("signature not base64") << QByteArray(body + "signature=***\n") << int(TQVSignedStatus::BadSignature);
        // Dropping the last 10 bytes cuts into the signature line itself.
        QTest::newRow("signature cut short") << good.left(good.size() - 10) << int(TQVSignedStatus::BadSignature);
        // These texts are signed properly, so their Malformed status comes from the content: a
        // line without '=' or bytes that are not UTF-8.
        QTest::newRow("signed line without =") << m_signer.sign("kind=forms\nkaputt\n") << int(TQVSignedStatus::Malformed);
        QTest::newRow("signed bytes not UTF-8") << m_signer.sign("kind=\xff\xfe\n") << int(TQVSignedStatus::Malformed);
        // The signed body alone is already MaxSize bytes; with its signature line the text is over
        // the limit.
        QTest::newRow("too long") << QByteArray(m_signer.sign(QByteArray(TQVSignedText::MaxSize, '#')))
                                  << int(TQVSignedStatus::Malformed);
    }
    void signedTextChecks()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const TQVSignedText t = TQVSignedText::Read(bytes, m_signer.keys.publicKey);
        QCOMPARE(int(t.status()), status);
        if (t.isValid()) {
            // Asking for "KIND" finds "kind", so keys are looked up without regard to case.
            QCOMPARE(t.value(QStringLiteral("KIND")), QStringLiteral("forms"));
            QCOMPARE(t.value(QStringLiteral("size")), QStringLiteral("12"));
        } else {
            QVERIFY(t.value(QStringLiteral("kind")).isEmpty()); // nothing of an unchecked text is used
        }
    }

    // The key comes from the settings only; one that is missing or unreadable checks nothing.
    void keyOfTheSettings()
    {
        QTemporaryDir prog;
        QVERIFY(prog.isValid());
        // no key of the program's own: without the setting nothing is trusted
        QVERIFY(LoadOnlineSettings(prog.path()).updateKey.isEmpty());
        const QByteArray signedText = m_signer.sign("kind=forms\n");
        // An empty key yields NoKey even for a correctly signed text, keeping "no key configured"
        // apart from a bad signature.
        QCOMPARE(TQVSignedText::Read(signedText, QByteArray()).status(), TQVSignedStatus::NoKey);

        QVERIFY(kxonlinetest::WriteOnlineSettings(prog.path(), QStringLiteral("https://127.0.0.1:1"),
                                                  m_signer.publicKeyBase64(), QStringLiteral("ca.pem")));
        const TQVOnlineSettings s = LoadOnlineSettings(prog.path());
        QCOMPARE(s.updateKey, m_signer.keys.publicKey);
        QVERIFY(TQVSignedText::Read(signedText, s.updateKey).isValid());
        // A bare certificate file name is resolved against the program folder.
        QCOMPARE(s.certificateFile, QDir(prog.path()).filePath(QStringLiteral("ca.pem")));
        QCOMPARE(s.downloadUrl(QStringLiteral("/updates/x")).toString(), QStringLiteral("https://127.0.0.1:1/updates/x"));

        QVERIFY(kxonlinetest::WriteOnlineSettings(prog.path(), QStringLiteral("https://127.0.0.1:1"),
                                                  QStringLiteral("bm9jaCBrZWluIFNjaGzDvHNzZWw="), QString()));
        const TQVOnlineSettings broken = LoadOnlineSettings(prog.path());
        QVERIFY(broken.updateKey.isEmpty());
        QCOMPARE(TQVSignedText::Read(signedText, broken.updateKey).status(), TQVSignedStatus::NoKey);
    }

    void controlFile_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("two files") << controlBody(fileLine("1.25/kornalis", "{APP}/kornalis") +
                                                  fileLine("1.25/Liste.fr3", "{TEMPLATEDIR}Listen/Liste.fr3"))
                                   << int(TQVControlStatus::Valid);
        QTest::newRow("no files") << controlBody("") << int(TQVControlStatus::Valid);
        // Only the product differs here, so the status must be WrongProduct rather than Malformed.
        QTest::newRow("another product") << controlBody("", "1.25", "QVSANDERS") << int(TQVControlStatus::WrongProduct);
        // A validly signed text of another kind is refused as Malformed even with a matching
        // product and version.
        QTest::newRow("not an update") << QByteArray("kind=forms\nproduct=QVSKOXA1\nversion=2\n")
                                       << int(TQVControlStatus::Malformed);
        QTest::newRow("no version") << controlBody("", "neu") << int(TQVControlStatus::Malformed);
        // Sources must stay relative and plain: no "..", no leading slash, no query part.
        QTest::newRow("source climbs") << controlBody(fileLine("../geheim", "{APP}/x")) << int(TQVControlStatus::Malformed);
        QTest::newRow("absolute source") << controlBody(fileLine("/etc/passwd", "{APP}/x"))
                                         << int(TQVControlStatus::Malformed);
        QTest::newRow("source with query") << controlBody(fileLine("a?b=1", "{APP}/x")) << int(TQVControlStatus::Malformed);
        QTest::newRow("short hash") << controlBody("file=abcd\t1\t-\ta\t{APP}/x\n") << int(TQVControlStatus::Malformed);
        // Four fields instead of five: the flag field is missing.
        QTest::newRow("missing field") << controlBody("file=" + kxonlinetest::HexSha256("x") + "\t1\ta\t{APP}/x\n")
                                       << int(TQVControlStatus::Malformed);
        // "{APP}/x" and "{app}/X" count as one target, so placeholder and name are compared
        // without regard to case.
        QTest::newRow("one target twice") << controlBody(fileLine("a", "{APP}/x") + fileLine("b", "{app}/X"))
                                          << int(TQVControlStatus::Malformed);
    }
    void controlFile()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const TQVControlRead r = ReadUpdateControl(m_signer.sign(body), m_signer.keys.publicKey, kProduct);
        QCOMPARE(int(r.status), status);
        if (r.status == TQVControlStatus::Valid) {
            QCOMPARE(r.control.version, QStringLiteral("1.25.0.0"));
            // info is read as a list with one entry per info line.
            QCOMPARE(r.control.info, QStringList{QStringLiteral("Neue Berichte")});
            for (const TQVUpdateFile &f : r.control.files) {
                QCOMPARE(f.sha256.toHex(), kxonlinetest::HexSha256("x"));
                QCOMPARE(f.size, 1);
            }
        }
        // unsigned or signed with another key: refused whatever it says
        QCOMPARE(ReadUpdateControl(body, m_signer.keys.publicKey, kProduct).status, TQVControlStatus::NoSignature);
        // A freshly generated key pair cannot have signed the body, so the result must be
        // BadSignature.
        QCOMPARE(ReadUpdateControl(m_signer.sign(body), NewEd25519KeyPair().publicKey, kProduct).status,
                 TQVControlStatus::BadSignature);
    }

    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("newer build") << "1.24.0.2"
                                     << "1.24.0.1" << 1;
        // Parts compare as numbers: 100 > 24, though as text "1.100" would sort before "1.24".
        QTest::newRow("numbers, not texts") << "1.100"
                                            << "1.24.9.9" << 1;
        QTest::newRow("missing parts are 0") << "1.24"
                                             << "1.24.0.0" << 0;
        QTest::newRow("older") << "1.23.9"
                               << "1.24" << -1;
        // A version that does not parse sorts below every real version.
        QTest::newRow("no version is oldest") << "x"
                                              << "0.0.0.1" << -1;
    }
    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // CompareVersions may return any magnitude, so qBound clamps it to -1..1; swapping the
        // arguments must flip the sign.
        QCOMPARE(qBound(-1, CompareVersions(a, b), 1), order);
        QCOMPARE(qBound(-1, CompareVersions(b, a), 1), -order);
    }

    void prefixConversion_data()
    {
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("program folder") << "/opt/kornalis/"
                                        << "{APP}/kornalis"
                                        << "/opt/kornalis/kornalis";
        QTest::newRow("lower case") << "/opt/kornalis/"
                                    << "{app}/kornalis"
                                    << "/opt/kornalis/kornalis";
        // Only the leading placeholder is converted; a later "{APP}" stays literal.
        QTest::newRow("only the first") << "/opt/kornalis/"
                                        << "{APP}/{APP}"
                                        << "/opt/kornalis/{APP}";
        // The app folder is given without a trailing slash here, yet exactly one slash joins it to
        // "a".
        QTest::newRow("APPDIR") << "/opt/kornalis"
                                << "{AppDir}/a"
                                << "/opt/kornalis/a";
        // PARENTAPPDIR is the folder above "/opt/kornalis/", that is "/opt".
        QTest::newRow("parent") << "/opt/kornalis/"
                                << "{PARENTAPPDIR}/Fernwartung/x"
                                << "/opt/Fernwartung/x";
        // With the root as program folder, the result must stay "/" rather than become empty or
        // "//".
        QTest::newRow("root keeps its slash") << "/"
                                              << "{APP}"
                                              << "/";
        // The data folder "/daten" has no trailing slash, so one is inserted before "Backup".
        QTest::newRow("data folder with slash") << "/opt/k/"
                                                << "{DATADIR}Backup"
                                                << "/daten/Backup";
        // Both placeholders in this '|'-separated value are converted, and both name the forms
        // folder.
        QTest::newRow("forms folder") << "/opt/k/"
                                      << "{TEMPLATEDIR}a|{FORMULARDIR}b"
                                      << "/daten/Schule/Formulare/a|/daten/Schule/Formulare/b";
    }
    void prefixConversion()
    {
        QFETCH(QString, appDir);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // Data folder without a trailing slash and forms folder with one, so the rows cover both
        // spellings.
        const TQVUpdateFolders folders{appDir, QStringLiteral("/daten"), QStringLiteral("/daten/Schule/Formulare/")};
        QCOMPARE(WebUpdateConvertPrefix(path, folders), expected);
    }

    void targets_data()
    {
        QTest::addColumn<QString>("target");
        // ResolveUpdateTarget returns an empty string for every refused target.
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("program") << "{APP}/kornalis"
                                 << "/opt/kornalis/kornalis";
        QTest::newRow("beside the program") << "{PARENTAPPDIR}/Fernwartung/TeamviewerQS"
                                            << "/opt/Fernwartung/TeamviewerQS";
        QTest::newRow("forms") << "{TEMPLATEDIR}Listen/a.fr3"
                               << "/daten/Schule/Formulare/Listen/a.fr3";
        QTest::newRow("climbs out") << "{APP}/../../etc/passwd"
                                    << "";
        QTest::newRow("no placeholder") << "/etc/cron.d/x"
                                        << "";
        QTest::newRow("relative") << "kornalis"
                                  << "";
        // A placeholder alone names a root folder, not a file inside it, so it is refused.
        QTest::newRow("a root itself") << "{PARENTAPPDIR}"
                                       << "";
        // A trailing slash names a folder, not a file.
        QTest::newRow("a folder") << "{APP}/lib/"
                                  << "";
        // Backslashes are not accepted as a way to climb out of the program folder.
        QTest::newRow("backslashes") << "{APP}\\..\\..\\etc\\x"
                                     << "";
    }
    void targets()
    {
        QFETCH(QString, target);
        QFETCH(QString, expected);
        const TQVUpdateFolders folders{QStringLiteral("/opt/kornalis/"), QStringLiteral("/daten"),
                                       QStringLiteral("/daten/Schule/Formulare/")};
        QCOMPARE(ResolveUpdateTarget(target, folders), expected);
    }

    void postUpdateForm()
    {
        // Only the product name and the version from before the update end up in the form.
        const TQVUpdateJob job{QString(), QString(), QStringLiteral("QVS Kornalis"), QStringLiteral("1.24.0.1")};
        // The space in the name is percent-encoded as %20; PG carries the name and PV the version.
        QCOMPARE(PostUpdateForm(job), QByteArray("PG=QVS%20Kornalis&PV=1.24.0.1"));
    }
};

// Gives the test a main without a GUI; the moc include is required because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestSignedFiles)
#include "tst_signedfiles.moc"
