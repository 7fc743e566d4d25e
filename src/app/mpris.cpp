/*
 * Publishes the player on the session bus and turns calls from there into player and playlist
 * actions. The two adaptors hold no state and forward to Mpris, which reads the player and the
 * playlist afresh for each answer. A timer polls through Announce, which compares status and
 * metadata with what was last told and sends only the differences; the playback controls call it
 * too, so their effect is told without waiting for the timer.
 */
#include "app/mpris.h"

#include <QDBusMessage>
#include <QUrl>

#include "base/text_encoding.h"
#include "core/nsf.h"
#include "playlist/playlist.h"

namespace {
constexpr int kWatchMs = 250;
}  // namespace

QStringList MprisRoot::SupportedMimeTypes() const {
    return {QStringLiteral("audio/x-nsf"), QStringLiteral("audio/x-nsfe"), QStringLiteral("audio/x-mpegurl"),
            QStringLiteral("audio/x-scpls")};
}

Mpris::Mpris(CNSF& player, CPLAYLIST& playlist, QDBusConnection bus, Actions actions)
    : player_(player), playlist_(playlist), bus_(std::move(bus)), actions_(std::move(actions)) {
    // The adaptors belong to this object as its children, which is also how registerObject finds
    // the interfaces to export.
    new MprisRoot(this);
    new MprisPlayer(this);
    if (!bus_.isConnected()) return;
    // The object comes before the name, so whoever sees the name appear can already call it.
    registered_ = bus_.registerObject(QString::fromLatin1(kPath), this) &&
                  bus_.registerService(QString::fromLatin1(kService));
    if (!registered_) return;
    // The state at registration is the starting point, so the first tick announces only what has
    // changed since.
    lastStatus_ = PlaybackStatus();
    lastMetadata_ = Metadata();
    connect(&watch_, &QTimer::timeout, this, &Mpris::Announce);
    watch_.start(kWatchMs);
}

// The reverse of registration: the name goes first, so it never stands for a missing object.
Mpris::~Mpris() {
    if (!registered_) return;
    bus_.unregisterService(QString::fromLatin1(kService));
    bus_.unregisterObject(QString::fromLatin1(kPath));
}

QString Mpris::PlaybackStatus() const {
    // "Stopped" means that no file is loaded; a loaded file that is not playing is "Paused".
    if (!player_.IsLoaded()) return QStringLiteral("Stopped");
    return player_.Playing() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap Mpris::Metadata() const {
    if (!player_.IsLoaded()) return {};
    const int song = player_.GetSong();
    const std::string entryTitle = playlist_.IsList() ? TextToUtf8(playlist_.Current().title) : std::string();
    // A title given in the list wins over the one from the file itself.
    const std::string title = entryTitle.empty() ? player_.Metadata().DisplayTitle(song) : entryTitle;
    const PlaylistEntry& times = playlist_.Current();
    // The sum is made in 64 bits because MPRIS wants microseconds: 125000 ms become 125000000, and
    // an int would overflow after about 35 minutes.
    const qlonglong lengthMs = qlonglong{times.time} + times.loop + times.fade;
    const int index = playlist_.IsList() ? playlist_.CurrentIndex() : song;
    return {
        {QStringLiteral("mpris:trackid"),
         QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/sorvel/track/%1").arg(index)))},
        {QStringLiteral("mpris:length"), lengthMs * 1000},
        {QStringLiteral("xesam:title"), QString::fromStdString(title)},
        {QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(player_.Metadata().artist)}},
        {QStringLiteral("xesam:album"), QString::fromStdString(player_.Metadata().title)},
        {QStringLiteral("xesam:trackNumber"), song},
    };
}

qlonglong Mpris::Position() const {
    return player_.IsLoaded() ? qlonglong{playlist_.Elapsed(0)} * 1000 : 0;
}

void Mpris::Play() {
    if (player_.IsLoaded()) player_.SetPlaying(true);
    Announce();
}

void Mpris::Pause() {
    if (player_.IsLoaded()) player_.SetPlaying(false);
    Announce();
}

void Mpris::PlayPause() {
    if (player_.Playing()) {
        Pause();
    } else {
        Play();
    }
}

void Mpris::Step(int by) {
    if (player_.IsLoaded()) playlist_.Step(by);
    Announce();
}

void Mpris::Raise() const {
    if (actions_.raise) actions_.raise();
}

void Mpris::Quit() const {
    if (actions_.quit) actions_.quit();
}

void Mpris::OpenUri(const QString& uri) const {
    const QUrl url(uri);
    if (url.isLocalFile() && actions_.open) actions_.open(url.toLocalFile());
}

void Mpris::Announce() {
    if (!registered_) return;
    QVariantMap changed;
    if (const QString status = PlaybackStatus(); status != lastStatus_) {
        lastStatus_ = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    if (QVariantMap metadata = Metadata(); metadata != lastMetadata_) {
        lastMetadata_ = metadata;
        changed.insert(QStringLiteral("Metadata"), metadata);
    }
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal's arguments are the interface, the changed values and the names of properties
    // without a value; the last list is empty because the new values are sent along.
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    bus_.send(signal);
}
