#include "support/testsupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <zip.h>

namespace kxtest {

QString sourceDir()
{
    return qEnvironmentVariable("KX_TEST_SOURCE_DIR");
}

void pressButtonInNextDialog(const QString &textOrName, int delayMs)
{
    // Polls until a modal dialog is active, then clicks the matching button.
    auto *timer = new QTimer(qApp);
    timer->setInterval(delayMs > 0 ? delayMs : 10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, textOrName]() {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        const auto buttons = w->findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            QString t = b->text();
            t.remove(u'&');
            if (b->objectName() == textOrName || t.trimmed() == textOrName.trimmed()) {
                timer->stop();
                timer->deleteLater();
                b->click();
                return;
            }
        }
    });
    timer->start();
}

void redirectHome(const QString &home)
{
    const QDir dir(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QStandardPaths::setTestModeEnabled(true);
}

bool damageMiddle(const QString &file, int count)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 middle = f.size() / 2;
    f.seek(middle);
    QByteArray chunk = f.read(count);
    for (char &ch : chunk)
        ch = char(~ch);
    f.seek(middle);
    return !chunk.isEmpty() && f.write(chunk) == chunk.size();
}

QByteArray readZipEntry(const QString &zipFile, const char *entry)
{
    int errorp = 0;
    zip_t *z = zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &errorp);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(z, entry, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *zf = zip_fopen(z, entry, 0)) {
            out.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(zf, out.data(), st.size);
            out.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(zf);
        }
    }
    zip_close(z);
    return out;
}

} // namespace kxtest
