// The two embedded sounds and their player.
#include "ui/qvmessages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QSoundEffect>

namespace {

struct SoundState
{
    bool enabled = true;
    QHash<QString, QSoundEffect *> effects; // by upper-case resource name, created on first use
    QString current;                        // the sound last started, empty when none
    bool currentLoops = false;
};

SoundState &state()
{
    static SoundState s;
    return s;
}

// The effects are freed while the application object still exists: the audio back end
// must not be torn down after it.
void freeEffects()
{
    SoundState &s = state();
    for (QSoundEffect *e : std::as_const(s.effects)) {
        e->stop();
        delete e;
    }
    s.effects.clear();
    s.current.clear();
    s.currentLoops = false;
}

// The resource file of a sound name (compared without case), empty when there is none.
QString resourceFile(const QString &upperName)
{
    if (upperName == QLatin1String("SIGNAL"))
        return QStringLiteral("qrc:/sounds/signal.wav");
    if (upperName == QLatin1String("ERROR"))
        return QStringLiteral("qrc:/sounds/error.wav");
    return {};
}

// Whether the machine has an audio output at all. Without one no effect is made: a sample
// still loading on the sound cache's thread when the program ends would run into the
// application's teardown (seen as a crash or a hang at exit on machines without sound).
bool hasAudioOutput()
{
    static const bool has = !QMediaDevices::audioOutputs().isEmpty();
    return has;
}

QSoundEffect *effectFor(const QString &upperName)
{
    SoundState &s = state();
    if (QSoundEffect *e = s.effects.value(upperName))
        return e;
    const QString url = resourceFile(upperName);
    if (url.isEmpty() || !QCoreApplication::instance() || !hasAudioOutput())
        return nullptr;
    if (s.effects.isEmpty())
        qAddPostRoutine(freeEffects);
    auto *e = new QSoundEffect;
    e->setSource(QUrl(url));
    s.effects.insert(upperName, e);
    return e;
}

} // namespace

void PlayWaveResource(const QString &resName, bool loop)
{
    SoundState &s = state();
    if (!s.enabled)
        return;
    const QString name = resName.trimmed().toUpper();
    if (resourceFile(name).isEmpty())
        return;
    StopWaveResource();
    // QSoundEffect loads asynchronously and starts as soon as the data is ready. Without an
    // audio output the sound stays silent, but it still counts as the current one.
    if (QSoundEffect *effect = effectFor(name)) {
        effect->setLoopCount(loop ? int(QSoundEffect::Infinite) : 1);
        effect->play();
    }
    s.current = name;
    s.currentLoops = loop;
}

void StopWaveResource()
{
    SoundState &s = state();
    for (QSoundEffect *e : std::as_const(s.effects))
        e->stop();
    s.current.clear();
    s.currentLoops = false;
}

QString CurrentWaveResource()
{
    return state().current;
}

bool CurrentWaveResourceLoops()
{
    return state().currentLoops;
}

void SetSoundEnabled(bool on)
{
    state().enabled = on;
    if (!on)
        StopWaveResource();
}

bool SoundEnabled()
{
    return state().enabled;
}
